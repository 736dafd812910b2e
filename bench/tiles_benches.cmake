# Tile cutting against a CRC-32 pass, and a stroke commit against a view render (the shell's view library).
find_package(ZLIB REQUIRED)
if(TARGET quillet_shellcore)
  quillet_bench(tiles_bench SOURCES tiles_bench.cpp LIBS quillet_tiles quillet_shellcore ZLIB::ZLIB)
endif()
