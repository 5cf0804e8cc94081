//! The bridge to the `log` facade: with the feature `log` a program with only a
//! `log` logger sees the events of its instrumented functions; without it, the
//! logger sees nothing and `if_log_enabled!` takes its `else` block.

use std::sync::{Mutex, OnceLock};
use std::thread::{self, ThreadId};

/// A `log` logger that keeps every record, with the thread that logged it, so
/// that tests running in parallel read only their own.
struct Recorder {
    records: Mutex<Vec<(ThreadId, log::Level, String, String)>>,
}

impl log::Log for Recorder {
    fn enabled(&self, metadata: &log::Metadata<'_>) -> bool {
        !metadata.target().starts_with("ignored")
    }
    fn log(&self, record: &log::Record<'_>) {
        if self.enabled(record.metadata()) {
            let entry = (
                thread::current().id(),
                record.level(),
                record.target().to_owned(),
                record.args().to_string(),
            );
            self.records.lock().unwrap().push(entry);
        }
    }
    fn flush(&self) {}
}

/// The records this thread logged while `f` ran, as `LEVEL target: message`.
/// Tests take turns, because one of them changes the facade's maximum level.
fn logged(f: impl FnOnce()) -> Vec<String> {
    static TURN: Mutex<()> = Mutex::new(());
    let _turn = TURN.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
    static RECORDER: OnceLock<&'static Recorder> = OnceLock::new();
    let recorder = RECORDER.get_or_init(|| {
        let recorder: &'static Recorder =
            Box::leak(Box::new(Recorder { records: Mutex::new(Vec::new()) }));
        log::set_logger(recorder).unwrap();
        log::set_max_level(log::LevelFilter::Trace);
        recorder
    });
    let me = thread::current().id();
    let before = recorder.records.lock().unwrap().iter().filter(|record| record.0 == me).count();
    f();
    let records = recorder.records.lock().unwrap();
    records
        .iter()
        .filter(|record| record.0 == me)
        .skip(before)
        .map(|(_, level, target, message)| format!("{level} {target}: {message}"))
        .collect()
}

#[vesk::instrument(target = "shop", fields(items = items.len()))]
fn checkout(user: &str, items: &[&str]) -> u32 {
    let total = items.iter().map(|item| price(item).unwrap_or(0)).sum();
    vesk::event!(target: "shop", vesk::Level::INFO, total, "paid");
    total
}

#[vesk::instrument(target = "shop", level = "debug", err)]
fn price(item: &str) -> Result<u32, String> {
    match item {
        "tea" => Ok(4),
        _ => Err(format!("no price for {item}")),
    }
}

#[cfg(feature = "log")]
mod with_the_feature {
    use super::*;
    use vesk::testing::Capture;
    use vesk::Level;

    #[test]
    fn a_log_logger_alone_sees_events_in_their_spans_and_span_entries() {
        let records = logged(|| {
            assert_eq!(checkout("ada", &["tea", "mango"]), 4);
        });
        assert_eq!(
            records,
            [
                "TRACE vesk::span: -> checkout",
                "TRACE vesk::span: -> price",
                "TRACE vesk::span: <- price",
                "TRACE vesk::span: -> price",
                "ERROR shop: checkout:price: error=no price for mango",
                "TRACE vesk::span: <- price",
                "INFO shop: checkout: paid total=4",
                "TRACE vesk::span: <- checkout",
            ]
        );
    }

    #[test]
    fn with_a_subscriber_too_each_event_arrives_once_through_each() {
        let capture = Capture::new();
        let records = logged(|| {
            capture.run(|| checkout("bob", &["tea"]));
        });
        let events: Vec<&String> = records.iter().filter(|r| !r.starts_with("TRACE")).collect();
        assert_eq!(events, ["INFO shop: checkout: paid total=4"]);
        let captured = capture.snapshot();
        assert_eq!(captured.events().len(), 1);
        captured.span("checkout").assert_field("user", "bob").assert_field("items", 1usize);
        assert_eq!(captured.span_names(), ["checkout", "price"]);
    }

    #[test]
    fn if_log_enabled_follows_the_logger() {
        // The recording logger turns off the targets that start with `ignored`.
        let records = logged(|| {
            assert!(vesk::if_log_enabled!(Level::TRACE, { true } else { false }));
            vesk::event!(target: "ignored::here", Level::ERROR, "dropped");
        });
        assert!(records.is_empty(), "{records:?}");
        // Below the facade's maximum level, nothing is asked or logged: the span of
        // `price` is DEBUG, its error event is ERROR.
        let records = logged(|| {
            log::set_max_level(log::LevelFilter::Info);
            assert!(!vesk::if_log_enabled!(Level::DEBUG, { true } else { false }));
            assert!(vesk::if_log_enabled!(Level::INFO, { true } else { false }));
            assert_eq!(price("mango"), Err("no price for mango".into()));
            log::set_max_level(log::LevelFilter::Trace);
        });
        assert_eq!(records, ["ERROR shop: error=no price for mango"]);
    }
}

#[cfg(not(feature = "log"))]
mod without_the_feature {
    use super::*;

    #[test]
    fn the_logger_sees_nothing_and_the_else_block_is_taken() {
        let records = logged(|| {
            assert_eq!(checkout("ada", &["tea", "mango"]), 4);
            let bridged = vesk::if_log_enabled!(vesk::Level::ERROR, { true } else { false });
            assert!(!bridged);
        });
        assert!(records.is_empty(), "{records:?}");
    }
}
