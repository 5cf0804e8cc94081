/*! A module that documents code that must not compile; the module itself is valid. */
fn in_compile_fail_module() {}
