# One block per benchmark program: quillet_bench(<name> SOURCES ... LIBS ...)
