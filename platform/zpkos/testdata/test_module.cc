// A provider module for the loader tests: exports one symbol.
extern "C" __attribute__((visibility("default"))) int zpknsp_test_answer() { return 42; }
