# Canvas rendering lives in the shell's plain part, which builds with or without the GUI.
quillet_bench(view_render_bench SOURCES view_render_bench.cpp LIBS quillet_shellcore)
