# One line per fuzz target: quillet_fuzz_target(<name> LIBS <libraries>)
