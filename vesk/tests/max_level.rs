//! The global maximum level and the subscribers' filters: disabled call sites
//! record nothing and evaluate no field value.
//!
//! This binary holds a single test, because it changes process-wide state.

use std::cell::Cell;

use vesk::dispatch::{self, max_level, set_max_level};
use vesk::testing::Capture;
use vesk::{event, level_enabled, span, Level, LevelFilter};

mod support;
use support::Buffer;

/// A field value that counts how often it is evaluated.
fn counted(counter: &Cell<u32>) -> u32 {
    counter.set(counter.get() + 1);
    counter.get()
}

#[test]
fn disabled_levels_record_nothing_and_evaluate_nothing() {
    let evaluated = Cell::new(0);

    // No subscriber anywhere: everything is off.
    assert_eq!(max_level(), LevelFilter::OFF);
    assert!(!level_enabled!(Level::ERROR));
    let span = span!(Level::ERROR, "unheard", n = counted(&evaluated), ?evaluated);
    assert!(span.is_disabled());
    event!(Level::ERROR, n = counted(&evaluated));
    assert_eq!(evaluated.get(), 0);

    // A scoped subscriber opens every level while it is set.
    let capture = Capture::new();
    capture.run(|| {
        assert_eq!(max_level(), LevelFilter::TRACE);
        assert!(level_enabled!(Level::TRACE));
    });
    assert_eq!(max_level(), LevelFilter::OFF);

    // The global maximum holds back less severe levels, before the subscriber is asked.
    set_max_level(LevelFilter::WARN);
    capture.run(|| {
        assert_eq!(max_level(), LevelFilter::WARN);
        assert!(!level_enabled!(Level::INFO));
        assert!(level_enabled!(Level::WARN));
        let info = span!(Level::INFO, "info_span", n = counted(&evaluated));
        assert!(info.is_disabled());
        let _entered = info.enter();
        event!(Level::DEBUG, n = counted(&evaluated));
        let _warn = span!(Level::WARN, "warn_span", n = counted(&evaluated));
        event!(Level::ERROR, n = counted(&evaluated));
    });
    assert_eq!(evaluated.get(), 2, "only the enabled call sites evaluated their fields");
    let captured = capture.snapshot();
    assert_eq!(captured.span_names(), ["warn_span"]);
    captured.span("warn_span").assert_field("n", 1u32).assert_root();
    assert_eq!(captured.events().len(), 1);
    captured.events()[0].assert_field("n", 2u32);

    // The generated guard of synchronous bodies: with the level disabled, neither
    // the span nor its fields nor the follows-from loop run.
    let guarded = Capture::new();
    guarded.run(|| {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if vesk::level_enabled!(vesk::Level::INFO)
            || vesk::if_log_enabled!(vesk::Level::INFO, { true } else { false })
        {
            __vesk_attr_span =
                span!(target: module_path!(), vesk::Level::INFO, "f", n = counted(&evaluated),);
            for cause in [counted(&evaluated), counted(&evaluated)] {
                __vesk_attr_span.follows_from(vesk::Id::from_u64(u64::from(cause)));
            }
            __vesk_attr_guard = __vesk_attr_span.enter();
        }
    });
    guarded.snapshot().assert_empty();
    assert_eq!(evaluated.get(), 2);

    // OFF turns everything off, even with a subscriber.
    set_max_level(LevelFilter::OFF);
    let off = Capture::new();
    off.run(|| {
        assert!(!level_enabled!(Level::ERROR));
        event!(Level::ERROR, n = counted(&evaluated));
    });
    off.snapshot().assert_empty();
    set_max_level(LevelFilter::TRACE);

    // A subscriber's own filter rejects spans before their fields are evaluated.
    let filtered = Capture::new().with_max_level(Level::INFO);
    filtered.run(|| {
        let debug = span!(Level::DEBUG, "debug_span", n = counted(&evaluated));
        assert!(debug.is_disabled());
        let _info = span!(Level::INFO, "info_span", n = counted(&evaluated));
    });
    assert_eq!(filtered.snapshot().span_names(), ["info_span"]);
    assert_eq!(evaluated.get(), 3);

    // A global subscriber's level hint lowers the threshold for every call site.
    let buffer = Buffer::default();
    let printer =
        vesk::print::Printer::new().with_max_level(LevelFilter::INFO).with_writer(buffer.clone());
    dispatch::set_global_default(printer).unwrap();
    assert!(dispatch::set_global_default(vesk::print::Printer::new()).is_err());
    assert_eq!(max_level(), LevelFilter::INFO);
    assert!(!level_enabled!(Level::DEBUG));
    event!(Level::DEBUG, n = counted(&evaluated));
    event!(Level::INFO, "reaches the printer");
    assert_eq!(evaluated.get(), 3);
    let printed = buffer.text();
    assert_eq!(printed, format!(" INFO {}: reaches the printer\n", module_path!()));
    // A scoped default still wins over the global one on its thread.
    let scoped = Capture::new();
    scoped.run(|| event!(Level::DEBUG, "scoped"));
    assert_eq!(scoped.snapshot().events().len(), 1);
    assert_eq!(max_level(), LevelFilter::INFO);
}
