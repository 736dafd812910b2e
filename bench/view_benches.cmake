# The canvas library lives with the shell, so its benchmark exists only when the shell is configured.
if(TARGET quillet_view)
  quillet_bench(view_render_bench SOURCES view_render_bench.cpp LIBS quillet_view)
endif()
