//! A fan-out hands every span and event to each subscriber that enables it, and each
//! one sees a tree of its own.

use vesk::fanout::Fanout;
use vesk::testing::{Capture, RecordedValue};
use vesk::{field, span, Level, LevelFilter};

#[vesk::instrument(level = "debug", ret)]
fn lookup(key: &str) -> usize {
    vesk::info!(found = true, "looked up {key}");
    key.len()
}

#[vesk::instrument(fields(total = field::Empty))]
fn checkout(user: &str) -> usize {
    let total = lookup("tea") + lookup("scone");
    vesk::Span::current().record("total", total);
    total
}

fn both() -> (Capture, Capture, Fanout) {
    let all = Capture::new();
    let info = Capture::new().with_max_level(LevelFilter::INFO);
    let fanout = Fanout::new(all.clone()).and(info.clone());
    (all, info, fanout)
}

#[test]
fn every_subscriber_sees_what_it_enables_in_a_tree_of_its_own() {
    let (all, info, fanout) = both();
    vesk::dispatch::with_default(fanout, || checkout("ada"));

    let all = all.snapshot();
    assert_eq!(all.span_names(), ["checkout", "lookup", "lookup"]);
    let checkout = all
        .span("checkout")
        .assert_root()
        .assert_field("user", "ada")
        .assert_field("total", RecordedValue::U64(8));
    assert!(checkout.is_closed());
    for lookup in all.spans_named("lookup") {
        lookup.assert_parent("checkout");
        assert_eq!((lookup.entered_count(), lookup.exited_count()), (1, 1));
        assert!(lookup.is_closed());
        assert_eq!(lookup.events().len(), 2, "the INFO event and the DEBUG return");
    }

    // The DEBUG spans are skipped; their INFO events land in the nearest INFO span.
    let info = info.snapshot();
    assert_eq!(info.span_names(), ["checkout"]);
    info.span("checkout").assert_field("total", RecordedValue::U64(8));
    let events = info.events();
    for event in &events {
        event.assert_in_span("checkout");
    }
    let messages: Vec<_> = events.iter().map(|event| event.message()).collect();
    assert_eq!(messages, [Some("looked up tea"), Some("looked up scone")]);
}

#[test]
fn explicit_parents_links_and_roots_are_translated() {
    let (all, info, fanout) = both();
    vesk::dispatch::with_default(fanout, || {
        let batch = span!(Level::INFO, "batch");
        let hidden = span!(parent: &batch, Level::DEBUG, "hidden");
        let job = span!(parent: &hidden, Level::INFO, "job");
        job.follows_from(&batch);
        let root = span!(parent: None, Level::INFO, "root");
        root.in_scope(|| vesk::warn!("in root"));
    });
    for (capture, names) in
        [(all, &["batch", "hidden", "job", "root"][..]), (info, &["batch", "job", "root"][..])]
    {
        let captured = capture.snapshot();
        assert_eq!(captured.span_names(), names);
        let expected_parent = if names.contains(&"hidden") { "hidden" } else { "batch" };
        captured.span("job").assert_parent(expected_parent).assert_follows_from(&["batch"]);
        captured.span("root").assert_root();
        captured.events()[0].assert_in_span("root");
    }
}

#[test]
fn the_level_hint_is_the_most_verbose_of_the_children() {
    use vesk::Subscriber;
    let hint = |a: LevelFilter, b: LevelFilter| {
        Fanout::new(vesk::print::Printer::new().with_max_level(a))
            .and(vesk::print::Printer::new().with_max_level(b))
            .max_level_hint()
    };
    assert_eq!(hint(LevelFilter::WARN, LevelFilter::DEBUG), Some(LevelFilter::DEBUG));
    assert_eq!(hint(LevelFilter::OFF, LevelFilter::ERROR), Some(LevelFilter::ERROR));
    let unlimited = Fanout::new(Capture::new())
        .and(vesk::print::Printer::new().with_max_level(LevelFilter::WARN));
    assert_eq!(unlimited.max_level_hint(), None, "a child without a hint may want anything");
}

#[test]
fn a_capture_in_a_fanout_and_on_its_own_keeps_each_spans_record() {
    // Each store numbers its spans from 1: the capture must not take one for the other.
    let capture = Capture::new();
    let fanout = Fanout::new(capture.clone()).and(Capture::new());
    let shared = vesk::dispatch::with_default(fanout, || span!(Level::INFO, "through the fan-out"));
    let alone = capture.run(|| span!(Level::INFO, "alone"));
    assert_eq!(shared.id(), alone.id());
    shared.in_scope(|| ());
    shared.in_scope(|| ());
    alone.in_scope(|| ());
    drop(alone);
    let captured = capture.snapshot();
    let shared_data = captured.spans_named("through the fan-out")[0];
    let alone_data = captured.spans_named("alone")[0];
    assert_eq!((shared_data.entered_count(), shared_data.is_closed()), (2, false));
    assert_eq!((alone_data.entered_count(), alone_data.is_closed()), (1, true));
}
