//! Filter directives with the exporter as the global subscriber, where call sites keep
//! what the directives turn off and reject it without asking. One test in its own
//! binary, since a process has one global subscriber.

mod support;

use support::collector::Collector;
use vesk::filter::Filter;
use vesk::LevelFilter;

#[vesk::instrument(level = "debug")]
fn lookup(id: u32) -> u32 {
    id + 1
}

#[test]
fn directives_decide_at_the_call_site_what_is_exported() {
    let collector = Collector::start();
    let filter: Filter = "warn,global_filter=debug".parse().unwrap();
    let guard = vesk_otlp::builder().endpoint(collector.url()).filter(filter).init().unwrap();
    assert_eq!(vesk::dispatch::max_level(), LevelFilter::DEBUG);

    for round in 0..3 {
        assert_eq!(lookup(round), round + 1);
        vesk::info_span!(target: "elsewhere", "quiet").in_scope(|| ());
        vesk::warn_span!(target: "elsewhere", "loud").in_scope(|| ());
        vesk::trace_span!("too fine").in_scope(|| ());
    }
    let stats = guard.shutdown();
    assert_eq!((stats.exported, stats.undelivered()), (6, 0));
    let mut names: Vec<String> = collector.spans().into_iter().map(|span| span.name).collect();
    names.sort();
    assert_eq!(names, ["lookup", "lookup", "lookup", "loud", "loud", "loud"]);
}
