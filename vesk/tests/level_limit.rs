//! The compile-time level limit, built with the feature `max_level_info`
//! (`cargo test -p vesk --features max_level_info,log --test level_limit`; without the
//! feature this binary holds no test). Below the limit, debug and trace call sites are
//! off whatever the filters say, and evaluate nothing; at and above it, every level
//! check agrees with the filter of the moment.
//!
//! This binary holds a single test, because it changes process-wide state.
#![cfg(feature = "max_level_info")]

use std::cell::Cell;

use vesk::dispatch::set_max_level;
use vesk::testing::Capture;
use vesk::{event, level_enabled, span, Level, LevelFilter, STATIC_MAX_LEVEL};

const LEVELS: [Level; 5] = [Level::TRACE, Level::DEBUG, Level::INFO, Level::WARN, Level::ERROR];
const FILTERS: [LevelFilter; 6] = [
    LevelFilter::TRACE,
    LevelFilter::DEBUG,
    LevelFilter::INFO,
    LevelFilter::WARN,
    LevelFilter::ERROR,
    LevelFilter::OFF,
];

/// A field value that counts how often it is evaluated.
fn counted(counter: &Cell<u32>) -> u32 {
    counter.set(counter.get() + 1);
    counter.get()
}

#[vesk::instrument(level = "debug", fields(n = counted(evaluated)))]
fn below_the_limit(evaluated: &Cell<u32>) -> u32 {
    vesk::debug!("inside");
    7
}

#[vesk::instrument(ret(level = "debug"), err)]
fn at_the_limit(fail: bool) -> Result<u32, String> {
    if fail {
        Err("refused".into())
    } else {
        Ok(1)
    }
}

#[vesk::instrument(level = "trace")]
async fn trace_future() -> u32 {
    3
}

#[cfg(feature = "log")]
mod log_logger {
    /// A `log` logger that takes every record and keeps none.
    pub struct Everything;

    impl log::Log for Everything {
        fn enabled(&self, _: &log::Metadata<'_>) -> bool {
            true
        }
        fn log(&self, _: &log::Record<'_>) {}
        fn flush(&self) {}
    }
}

#[test]
fn levels_past_the_limit_are_off_and_the_rest_follow_the_filters() {
    assert_eq!(STATIC_MAX_LEVEL, LevelFilter::INFO);
    #[cfg(feature = "log")]
    log::set_logger(&log_logger::Everything).unwrap();
    let evaluated = Cell::new(0);

    // Every combination of a filter of the moment and a level: the checks, spans and
    // events agree with the filter at and above INFO and are off below it. The `log`
    // facade is off here, so that only the subscriber's filter counts.
    for filter in FILTERS {
        set_max_level(filter);
        let capture = Capture::new();
        capture.run(|| {
            for level in LEVELS {
                let expected = level >= Level::INFO && filter.allows(level);
                assert_eq!(level_enabled!(level), expected, "{level} under {filter}");
                let made = span!(level, "s", n = counted(&evaluated));
                assert_eq!(!made.is_disabled(), expected, "span {level} under {filter}");
                event!(level, n = counted(&evaluated));
            }
        });
        let captured = capture.snapshot();
        let wanted: Vec<Level> =
            LEVELS.into_iter().filter(|&l| l >= Level::INFO && filter.allows(l)).collect();
        let spans: Vec<Level> = captured.spans().iter().map(|span| span.level).collect();
        let events: Vec<Level> = captured.events().iter().map(|event| event.level).collect();
        assert_eq!(spans, wanted, "under {filter}");
        assert_eq!(events, wanted, "under {filter}");
    }
    // Two values (span and event) for each level let through.
    assert_eq!(evaluated.get(), 2 * (3 + 3 + 3 + 2 + 1));

    // With a `log` logger that takes every level, the bridge is off past the limit too.
    #[cfg(feature = "log")]
    {
        log::set_max_level(log::LevelFilter::Trace);
        for level in LEVELS {
            let kept = level >= Level::INFO;
            assert_eq!(vesk::if_log_enabled!(level, { true } else { false }), kept, "{level}");
            assert_eq!(level_enabled!(level), kept, "{level} with a logger");
        }
        log::set_max_level(log::LevelFilter::Off);
    }

    // The attribute below the limit: no span, no field evaluated, the body runs; its
    // events below the limit are gone too, those at or above it stay.
    set_max_level(LevelFilter::TRACE);
    evaluated.set(0);
    let capture = Capture::new();
    capture.run(|| {
        assert_eq!(below_the_limit(&evaluated), 7);
        assert_eq!(at_the_limit(false), Ok(1));
        assert!(at_the_limit(true).is_err());
        assert_eq!(vesk::testing::block_on(trace_future()), 3);
        vesk::trace_span!("shortcut").in_scope(|| vesk::trace!("shortcut"));
    });
    assert_eq!(evaluated.get(), 0);
    let captured = capture.snapshot();
    assert_eq!(captured.span_names(), ["at_the_limit", "at_the_limit"]);
    let events = captured.events();
    assert_eq!(events.len(), 1, "only the error event: {events:?}");
    events[0].assert_field_display("error", "refused");
}
