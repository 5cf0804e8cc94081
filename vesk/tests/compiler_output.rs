//! Diagnostics as the compiler prints them, checked against `tests/ui/**/*.stderr`.
//! Regenerate an expected file with `TRYBUILD=overwrite cargo test -p vesk --test compiler_output`
//! and read the diff before committing it.

#[test]
fn bridge_failures_are_reported_and_keep_the_item() {
    trybuild::TestCases::new().compile_fail("tests/ui/bridge/*.rs");
}
