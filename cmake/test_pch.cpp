// The translation unit that builds the test programs' precompiled header
// (qm_add_test); it holds nothing of its own.
