# The fuzz targets and the libraries each links, for both builds of them: the fuzz project
# (fuzz/CMakeLists.txt) with libFuzzer, and the main build (tests/fuzz/CMakeLists.txt) with a
# main that runs each over its seeds. The includer defines tarvel_fuzz_target(name library...);
# the source of a target is ${TARVEL_FUZZ_DIR}/<name>.cpp, its seeds ${TARVEL_FUZZ_DIR}/seeds/<name>.
set(TARVEL_FUZZ_DIR "${CMAKE_CURRENT_LIST_DIR}")

tarvel_fuzz_target(parse_edit_real_fuzz tarvel_runtime)
tarvel_fuzz_target(parse_int_fuzz tarvel_runtime)
tarvel_fuzz_target(format_edit_real_fuzz tarvel_runtime)
tarvel_fuzz_target(bounce_fuzz tarvel_model)
tarvel_fuzz_target(table_file_fuzz tarvel_model)
tarvel_fuzz_target(session_file_fuzz tarvel_model)
tarvel_fuzz_target(state_line_fuzz tarvel_model)
tarvel_fuzz_target(states_reader_fuzz tarvel_orbit)
