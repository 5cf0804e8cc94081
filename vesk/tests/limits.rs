//! Where the attribute's promises have limits, as the README states them.

use std::panic::Location;

use vesk::testing::{self, block_on};

/// The caller's line as the body sees it, and the body's own line.
#[vesk::instrument]
#[track_caller]
fn caller_line() -> (u32, u32) {
    (Location::caller().line(), line!())
}

/// The same with `ret`: the body runs in a closure, which `#[track_caller]` does not reach.
#[vesk::instrument(ret)]
#[track_caller]
fn caller_line_with_ret() -> (u32, u32) {
    (Location::caller().line(), line!())
}

#[test]
fn track_caller_reaches_the_body_unless_err_or_ret_wraps_it() {
    let (caller, body) = caller_line();
    assert_eq!(caller, line!() - 1);
    assert_ne!(caller, body);

    let (caller, body) = caller_line_with_ret();
    assert_eq!(caller, body, "the location is inside the function's own body");
}

#[vesk::instrument]
async fn lazy(n: u32) -> u32 {
    n
}

#[test]
fn an_async_fn_makes_its_span_when_first_polled() {
    let capture = testing::Capture::new();
    let _guard = capture.set_default();
    let future = lazy(1);
    assert!(capture.snapshot().spans().is_empty(), "no span before the first poll");
    assert_eq!(block_on(future), 1);
    assert_eq!(capture.snapshot().span_names(), ["lazy"]);
    drop(lazy(2));
    assert_eq!(capture.snapshot().span_names(), ["lazy"], "a future never polled makes none");
}
