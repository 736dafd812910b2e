# One block per benchmark program: quillet_bench(<name> SOURCES ... LIBS ...)
quillet_bench(crunch_bench SOURCES crunch_bench.cpp LIBS crunch quillet_storage PkgConfig::LZO2)
quillet_bench(model_bitmap_bench SOURCES bitmap_bench.cpp LIBS quillet_model)
quillet_bench(model_palette_bench SOURCES palette_bench.cpp LIBS quillet_model)
quillet_bench(colour_reduce_bench SOURCES colour_reduce_bench.cpp ${PROJECT_SOURCE_DIR}/tests/colour/fixtures.cpp LIBS quillet_colour)
target_include_directories(colour_reduce_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bare_qt_window bare_qt_window.cpp) # start-up yardstick for the editor (not a benchmark library program)
target_link_libraries(bare_qt_window PRIVATE Qt6::Widgets)
quillet_bench(formats_bmp_pcx_bench SOURCES bmp_pcx_bench.cpp LIBS quillet_formats)
quillet_bench(formats_flc_png_bench SOURCES flc_png_bench.cpp LIBS quillet_formats)
quillet_bench(formats_iff_bench SOURCES iff_bench.cpp LIBS quillet_formats)
quillet_bench(model_project_resize_bench SOURCES project_resize_bench.cpp LIBS quillet_model)
quillet_bench(history_bench SOURCES history_bench.cpp ${PROJECT_SOURCE_DIR}/tests/history/test_project.cpp LIBS quillet_history crunch)
target_include_directories(history_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
include(view_benches.cmake) # canvas rendering
quillet_bench(drawing_brush_bench SOURCES drawing_brush_bench.cpp LIBS quillet_drawing)
quillet_bench(drawing_fill_bench SOURCES fill_bench.cpp LIBS quillet_drawing)
include(tools_benches.cmake) # drawing tools against a view redraw
find_library(GIFLIB gif) # giflib, for the side-by-side GIF bench only
if(GIFLIB)
  quillet_bench(formats_gif_bench SOURCES gif_bench.cpp LIBS quillet_formats ${GIFLIB})
endif()
include(tiles_benches.cmake) # tile cutting and stroke commits against a view render
quillet_bench(colour_formula_bench SOURCES formula_bench.cpp LIBS quillet_colour)
quillet_bench(projectfile_bench SOURCES project_file_bench.cpp LIBS quillet_projectfile) # project files against zip -9 / unzip
