# One block per benchmark program: quillet_bench(<name> SOURCES ... LIBS ...)
quillet_bench(crunch_bench SOURCES crunch_bench.cpp LIBS crunch quillet_storage PkgConfig::LZO2)
