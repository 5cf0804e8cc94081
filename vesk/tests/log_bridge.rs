//! The bridge to the `log` facade: with the feature `log` a program with only a
//! `log` logger sees the events of its instrumented functions; without it, the
//! logger sees nothing and `if_log_enabled!` takes its `else` block.

use std::sync::{Mutex, OnceLock};
use std::thread::{self, ThreadId};

/// A `log` logger that keeps every record, with the thread that logged it, so
/// that tests running in parallel read only their own.
struct Recorder {
    records: Mutex<Vec<Entry>>,
}

/// The thread, level, target, message and key-values of a record.
type Entry = (ThreadId, log::Level, String, String, Vec<(String, String)>);

/// Collects a record's key-values as text.
#[derive(Default)]
struct Pairs(Vec<(String, String)>);

impl<'kvs> log::kv::VisitSource<'kvs> for Pairs {
    fn visit_pair(
        &mut self,
        key: log::kv::Key<'kvs>,
        value: log::kv::Value<'kvs>,
    ) -> Result<(), log::kv::Error> {
        self.0.push((key.to_string(), value.to_string()));
        Ok(())
    }
}

impl log::Log for Recorder {
    fn enabled(&self, metadata: &log::Metadata<'_>) -> bool {
        !metadata.target().starts_with("ignored")
    }
    fn log(&self, record: &log::Record<'_>) {
        if self.enabled(record.metadata()) {
            let mut pairs = Pairs::default();
            record.key_values().visit(&mut pairs).unwrap();
            let entry = (
                thread::current().id(),
                record.level(),
                record.target().to_owned(),
                record.args().to_string(),
                pairs.0,
            );
            self.records.lock().unwrap().push(entry);
        }
    }
    fn flush(&self) {}
}

/// The records this thread logged while `f` ran, as `LEVEL target: message`.
/// Tests take turns, because some of them change the facade's maximum level.
fn logged(f: impl FnOnce()) -> Vec<String> {
    logged_with_pairs(f).into_iter().map(|(line, _)| line).collect()
}

/// As [`logged`], with each record's key-values.
fn logged_with_pairs(f: impl FnOnce()) -> Vec<(String, Vec<(String, String)>)> {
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
        .map(|(_, level, target, message, pairs)| {
            (format!("{level} {target}: {message}"), pairs.clone())
        })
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
                "ERROR shop: checkout{user=\"ada\" items=2}:price{item=\"mango\"}: error=no price for mango",
                "TRACE vesk::span: <- price",
                "INFO shop: checkout{user=\"ada\" items=2}: paid total=4",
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
        assert_eq!(events, ["INFO shop: checkout{user=\"bob\" items=1}: paid total=4"]);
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
        // Below the facade's maximum level nothing is logged, but spans are kept as
        // the context of what is: the span of `price` is DEBUG, its error event ERROR.
        let records = logged(|| {
            log::set_max_level(log::LevelFilter::Info);
            assert!(!vesk::if_log_enabled!(Level::DEBUG, { true } else { false }));
            assert!(vesk::if_log_enabled!(Level::INFO, { true } else { false }));
            assert_eq!(price("mango"), Err("no price for mango".into()));
            log::set_max_level(log::LevelFilter::Trace);
        });
        assert_eq!(records, ["ERROR shop: price{item=\"mango\"}: error=no price for mango"]);
    }

    #[test]
    fn at_the_error_level_records_keep_their_spans_fields_and_ids() {
        // env_logger's default: errors only.
        let capture = Capture::new();
        let records = logged_with_pairs(|| {
            log::set_max_level(log::LevelFilter::Error);
            let _ = checkout("ada", &["mango"]);
            vesk::log_bridge::set_ids_in_text(true);
            let _ = price("kiwi");
            vesk::log_bridge::set_ids_in_text(false);
            log::set_max_level(log::LevelFilter::Trace);
            // With a subscriber too, the ids are the ones the subscriber sees.
            capture.run(|| {
                log::set_max_level(log::LevelFilter::Error);
                let _ = price("fig");
                log::set_max_level(log::LevelFilter::Trace);
            });
        });
        assert_eq!(records.len(), 3, "{records:?}");
        let (line, pairs) = &records[0];
        assert_eq!(
            line,
            "ERROR shop: checkout{user=\"ada\" items=1}:price{item=\"mango\"}: error=no price for mango"
        );
        let keys: Vec<&str> = pairs.iter().map(|(key, _)| key.as_str()).collect();
        assert_eq!(keys, ["user", "items", "item", "error", "trace_id", "span_id"]);
        assert_eq!(pairs[0].1, "ada");
        assert_eq!(pairs[1].1, "1");
        assert_eq!(pairs[3].1, "no price for mango");
        assert_eq!((pairs[4].1.len(), pairs[5].1.len()), (32, 16));

        let (line, pairs) = &records[1];
        let (trace_id, span_id) = (&pairs[pairs.len() - 2].1, &pairs[pairs.len() - 1].1);
        assert_eq!(
            line,
            &format!(
                "ERROR shop: price{{item=\"kiwi\"}}: error=no price for kiwi trace_id={trace_id} span_id={span_id}"
            )
        );

        let context = capture.snapshot().span("price").context;
        let pairs = &records[2].1;
        assert_eq!(pairs[pairs.len() - 2].1, context.trace_id().to_string());
        assert_eq!(pairs[pairs.len() - 1].1, context.span_id().to_string());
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
