# One line per fuzz target: quillet_fuzz_target(<name> LIBS <libraries>)
quillet_fuzz_target(crunch_decompress LIBS crunch)
quillet_fuzz_target(storage_reader LIBS quillet_storage)
