//! Diagnostics as the compiler prints them, checked against `tests/ui/**/*.stderr`.
//! Regenerate an expected file with `TRYBUILD=overwrite cargo test -p vesk --test compiler_output`
//! and read the diff before committing it.

#[test]
fn bridge_failures_are_reported_and_keep_the_item() {
    trybuild::TestCases::new().compile_fail("tests/ui/bridge/*.rs");
}

#[test]
fn argument_errors_and_warnings_point_at_the_offending_token() {
    trybuild::TestCases::new().compile_fail("tests/ui/args/*.rs");
}

#[test]
fn items_the_macro_refuses_or_hands_to_the_compiler() {
    trybuild::TestCases::new().compile_fail("tests/ui/item/*.rs");
}

#[test]
fn values_that_cannot_be_recorded_get_one_error_each_with_the_fix() {
    trybuild::TestCases::new().compile_fail("tests/ui/fields/*.rs");
}
