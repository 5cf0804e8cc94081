//! Spans and events on both sides of INFO, with names found nowhere else. Run, it checks
//! that what the compile-time limit (`vesk::STATIC_MAX_LEVEL`) lets through is recorded
//! and nothing else, whatever the limit of the build; the names of what it left out must
//! not be in the binary at all (`tools/test-extra/level-limit.sh` searches it).

use vesk::testing::Capture;
use vesk::{Level, STATIC_MAX_LEVEL};

#[vesk::instrument(
    level = "debug",
    name = "limit_probe_debug_fn_span",
    fields(limit_probe_debug_field = 1)
)]
fn below(n: u32) -> u32 {
    vesk::debug!(limit_probe_debug_event_field = n, "limit_probe_debug_message");
    n + 1
}

#[vesk::instrument(name = "limit_probe_info_fn_span")]
fn at(n: u32) -> u32 {
    n * 2
}

fn main() {
    let capture = Capture::new();
    capture.run(|| {
        let span = vesk::debug_span!("limit_probe_debug_span", limit_probe_debug_span_field = 2);
        let _entered = span.enter();
        assert_eq!(below(at(1)), 3);
        vesk::info_span!("limit_probe_info_span")
            .in_scope(|| vesk::info!("limit_probe_info_message"));
    });
    let captured = capture.snapshot();
    let debug_kept = STATIC_MAX_LEVEL.allows(Level::DEBUG);
    let expected: &[&str] = if debug_kept {
        &[
            "limit_probe_debug_span",
            "limit_probe_info_fn_span",
            "limit_probe_debug_fn_span",
            "limit_probe_info_span",
        ]
    } else {
        &["limit_probe_info_fn_span", "limit_probe_info_span"]
    };
    assert_eq!(captured.span_names(), expected);
    assert_eq!(captured.events().len(), if debug_kept { 2 } else { 1 });
    println!("limit {STATIC_MAX_LEVEL}: {} spans recorded as expected", expected.len());
}
