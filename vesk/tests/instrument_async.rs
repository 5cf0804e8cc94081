//! `async fn` under `#[vesk::instrument]`: the span is entered around every poll.

use vesk::testing::{self, block_on, yield_now, RecordedValue};
use vesk::{instrument, Level};

#[instrument]
async fn fetch(id: u64, name: &str) -> usize {
    vesk::event!(Level::INFO, "before");
    yield_now().await;
    vesk::event!(Level::INFO, "after");
    name.len() + id as usize
}

#[test]
fn the_span_is_entered_for_every_poll() {
    let captured = testing::capture(|| assert_eq!(block_on(fetch(2, "abc")), 5));
    let span = captured.span("fetch");
    span.assert_field("id", RecordedValue::U64(2)).assert_field("name", "abc");
    assert_eq!(span.entered_count(), 2, "{:?}", captured.timeline());
    assert_eq!(span.exited_count(), 2);
    let events = span.events();
    assert_eq!(events.len(), 2);
    assert_eq!(events[1].message(), Some("after"));
}

#[instrument(err, ret(level = "debug"))]
async fn both(fail: bool) -> Result<u8, String> {
    yield_now().await;
    if fail {
        return Err("nope".into());
    }
    Ok(8)
}

#[instrument(ret)]
async fn only_ret(x: u8) -> u8 {
    x * 2
}

#[instrument(err(Debug))]
async fn only_err() -> Result<(), String> {
    Err("bad".into())
}

#[test]
fn err_and_ret_events_in_async_functions() {
    let captured = testing::capture(|| {
        assert!(block_on(both(true)).is_err());
        assert_eq!(block_on(both(false)), Ok(8));
        assert_eq!(block_on(only_ret(4)), 8);
        assert!(block_on(only_err()).is_err());
    });
    let events = captured.events();
    assert_eq!(events.len(), 4, "{:?}", captured.timeline());
    assert_eq!(events[0].level, Level::ERROR);
    events[0].assert_in_span("both").assert_field_display("error", "nope");
    assert_eq!(events[1].level, Level::DEBUG);
    events[1].assert_field_debug("return", "8");
    events[2].assert_in_span("only_ret").assert_field_debug("return", "8");
    events[3].assert_field_debug("error", "\"bad\"");
}

#[instrument(follows_from = causes, skip(causes))]
async fn follows(causes: [Option<vesk::Id>; 1]) {}

#[instrument(level = "trace")]
async fn quiet() -> u8 {
    1
}

#[test]
fn follows_from_and_disabled_spans_in_async_functions() {
    let captured = testing::capture(|| {
        let cause = vesk::span!(Level::INFO, "cause");
        block_on(follows([cause.id()]));
    });
    captured.span("follows").assert_follows_from(&["cause"]);

    let capture = testing::Capture::new().with_max_level(vesk::LevelFilter::INFO);
    assert_eq!(capture.run(|| block_on(quiet())), 1);
    assert!(capture.snapshot().span_names().is_empty());
}

#[test]
fn without_a_subscriber_every_shape_still_runs() {
    assert_eq!(block_on(fetch(1, "ab")), 3);
    assert_eq!(block_on(both(false)), Ok(8));
    assert!(block_on(both(true)).is_err());
    assert_eq!(block_on(only_ret(2)), 4);
    assert!(block_on(only_err()).is_err());
    block_on(follows([None]));
}

struct Service {
    prefix: String,
}

impl Service {
    #[instrument(skip(self), fields(prefix = %self.prefix))]
    async fn call(&self, request: u32) -> String {
        yield_now().await;
        format!("{}{}", self.prefix, request)
    }
}

#[test]
fn async_methods() {
    let service = Service { prefix: "p-".into() };
    let captured = testing::capture(|| {
        block_on(service.call(3));
    });
    captured
        .span("call")
        .assert_field_display("prefix", "p-")
        .assert_field("request", RecordedValue::U64(3))
        .assert_no_field("self");
}
