# The stroke replay is measured against a full view redraw, which lives in the shell's view library.
if(TARGET quillet_view)
  quillet_bench(drawing_tools_stroke_bench SOURCES tools_stroke_bench.cpp LIBS quillet_drawing quillet_view)
endif()
