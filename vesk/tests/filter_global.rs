//! A filter on the global subscriber: the global maximum follows the most verbose
//! directive, what a directive turns off is rejected at the call site without
//! evaluating fields, the per-target cache holds for call sites whose target
//! changes, and `dispatch::refresh` makes a changed filter count.
//!
//! This binary holds a single test, because it sets the global subscriber.

use std::cell::Cell;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, RwLock};

use vesk::field::ValueSet;
use vesk::filter::Filter;
use vesk::subscriber::{Attributes, Event};
use vesk::testing::Capture;
use vesk::{dispatch, event, span, Id, Level, LevelFilter, Metadata, Subscriber};

/// A global subscriber whose filter can be changed, recording into a capture and
/// counting how often it is asked.
struct Switchable {
    filter: RwLock<Filter>,
    record: Capture,
    asked: AtomicUsize,
}

impl Subscriber for Switchable {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.asked.fetch_add(1, Ordering::SeqCst);
        self.filter.read().unwrap().enabled(metadata)
    }
    fn max_level_hint(&self) -> Option<LevelFilter> {
        Some(self.filter.read().unwrap().max_level())
    }
    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        Some(self.filter.read().unwrap().level_for(target))
    }
    fn new_span(&self, span: &Attributes<'_>) -> Id {
        vesk::Dispatch::from(&self.record).subscriber().new_span(span)
    }
    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        vesk::Dispatch::from(&self.record).subscriber().record(span, values)
    }
    fn record_follows_from(&self, _span: &Id, _follows: &Id) {}
    fn event(&self, event: &Event<'_>) {
        vesk::Dispatch::from(&self.record).subscriber().event(event)
    }
    fn enter(&self, _span: &Id) {}
    fn exit(&self, _span: &Id) {}
}

fn counted(counter: &Cell<u32>) -> u32 {
    counter.set(counter.get() + 1);
    counter.get()
}

/// One call site whose target is whatever it is given.
fn at(target: &'static str, evaluated: &Cell<u32>) {
    event!(target: target, Level::INFO, n = counted(evaluated));
}

mod quiet {
    #[vesk::instrument(fields(n = super::counted(n)))]
    pub fn work(n: &std::cell::Cell<u32>) -> u32 {
        n.get()
    }
}

#[test]
fn the_global_filter_rejects_at_the_call_site_and_follows_refresh() {
    let prefix = module_path!();
    let quiet = format!("{prefix}::quiet");
    let filter: Filter = format!("warn,{quiet}=off,loud=trace").parse().unwrap();
    let subscriber = Arc::new(Switchable {
        filter: RwLock::new(filter),
        record: Capture::new(),
        asked: AtomicUsize::new(0),
    });
    dispatch::set_global_default(vesk::Dispatch::from_arc(subscriber.clone())).unwrap();
    assert_eq!(dispatch::max_level(), LevelFilter::TRACE, "the most verbose directive: loud=trace");

    // Turned off by a directive: no field is evaluated, and after the first call the
    // subscriber is not even asked.
    let evaluated = Cell::new(0);
    for _ in 0..3 {
        quiet::work(&evaluated);
    }
    assert_eq!(evaluated.get(), 0);
    let asked = subscriber.asked.load(Ordering::SeqCst);
    for _ in 0..10 {
        quiet::work(&evaluated);
        let span = span!(target: "elsewhere", Level::INFO, "below_warn", n = counted(&evaluated));
        assert!(span.is_disabled());
    }
    assert_eq!(evaluated.get(), 0);
    assert_eq!(subscriber.asked.load(Ordering::SeqCst), asked, "the cached levels decided");

    // One call site, three targets: each decided by its own directive.
    at("loud", &evaluated);
    at("loud::inner", &evaluated);
    at("elsewhere", &evaluated);
    at("loud", &evaluated);
    assert_eq!(evaluated.get(), 3);
    let targets: Vec<&str> =
        subscriber.record.snapshot().events().iter().map(|event| event.target).collect();
    assert_eq!(targets, ["loud", "loud::inner", "loud"]);

    // A changed filter counts once the subscriber says so.
    *subscriber.filter.write().unwrap() = format!("warn,{quiet}=info").parse().unwrap();
    quiet::work(&evaluated);
    assert_eq!(evaluated.get(), 3, "still cached: nobody called refresh");
    dispatch::refresh();
    assert_eq!(dispatch::max_level(), LevelFilter::INFO);
    quiet::work(&evaluated);
    assert_eq!(evaluated.get(), 4);
    at("loud", &evaluated);
    assert_eq!(evaluated.get(), 4, "`loud` is at the default `warn` now");

    // Threads that keep filling the cache while the filter flips never leave a
    // stale answer behind a refresh.
    let stop = Arc::new(std::sync::atomic::AtomicBool::new(false));
    let workers: Vec<_> = (0..4)
        .map(|_| {
            let stop = stop.clone();
            std::thread::spawn(move || {
                let evaluated = Cell::new(0);
                while !stop.load(Ordering::Relaxed) {
                    quiet::work(&evaluated);
                    at("loud", &evaluated);
                }
            })
        })
        .collect();
    for round in 0..200 {
        let on = round % 2 == 0;
        let directives =
            if on { format!("warn,{quiet}=info") } else { format!("warn,{quiet}=off") };
        *subscriber.filter.write().unwrap() = directives.parse().unwrap();
        dispatch::refresh();
        let before = evaluated.get();
        quiet::work(&evaluated);
        assert_eq!(evaluated.get() - before, u32::from(on), "round {round}");
    }
    stop.store(true, Ordering::Relaxed);
    for worker in workers {
        worker.join().unwrap();
    }
}
