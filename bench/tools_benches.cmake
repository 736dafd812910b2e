# The stroke replay is measured against a full view redraw, from the shell's plain part.
quillet_bench(drawing_tools_stroke_bench SOURCES tools_stroke_bench.cpp LIBS quillet_drawing quillet_shellcore)
