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
fn impl_blocks_and_traits_report_once_and_refuse_a_stray_marker() {
    trybuild::TestCases::new().compile_fail("tests/ui/blocks/*.rs");
}

#[test]
fn values_that_cannot_be_recorded_get_one_error_each_with_the_fix() {
    trybuild::TestCases::new().compile_fail("tests/ui/fields/*.rs");
}

/// Each case of `tests/ui/lints/` beside its copy without the attribute (`*_plain.rs`, the
/// attribute under `cfg_attr(any(), ..)` where the case has `cfg_attr(all(), ..)`): the
/// compiler reports the very same, lints on the user's tokens included.
#[test]
fn lints_fire_alike_with_and_without_the_attribute() {
    trybuild::TestCases::new().compile_fail("tests/ui/lints/*.rs");
    let dir = std::path::Path::new("tests/ui/lints");
    let mut compared = 0;
    for entry in std::fs::read_dir(dir).unwrap() {
        let path = entry.unwrap().path();
        let name = path.file_name().unwrap().to_str().unwrap().to_owned();
        let Some(stem) = name.strip_suffix("_plain.stderr") else { continue };
        let plain = std::fs::read_to_string(&path).unwrap();
        let instrumented = std::fs::read_to_string(dir.join(format!("{stem}.stderr"))).unwrap();
        let as_instrumented = plain
            .replace(&format!("{stem}_plain.rs"), &format!("{stem}.rs"))
            .replace("cfg_attr(any(),", "cfg_attr(all(),");
        assert_eq!(instrumented, as_instrumented, "{stem}: with the attribute, and without");
        compared += 1;
    }
    assert!(compared > 0, "no case in {}", dir.display());
}
