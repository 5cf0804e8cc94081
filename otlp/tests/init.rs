//! `vesk_otlp::init` as a program uses it: the global subscriber, settings from the
//! environment, and a guard that sends what is left when dropped. One test in its own
//! binary, since a process has one global subscriber.

mod support;

use support::collector::{attribute, Collector};
use vesk_otlp::proto::Value;

#[vesk::instrument(ret)]
fn double(n: u32) -> u32 {
    n * 2
}

#[test]
fn init_installs_the_exporter_and_its_guard_delivers_on_drop() {
    let collector = Collector::start();
    // The only test of this binary: nothing else reads the environment meanwhile.
    std::env::set_var("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url());
    std::env::set_var("OTEL_EXPORTER_OTLP_HEADERS", "x-team=shop");

    let guard = vesk_otlp::init("doubler").expect("the exporter is installed");
    let worker = std::thread::spawn(|| double(4));
    assert_eq!(worker.join().unwrap() + double(1), 10);
    drop(guard);

    // Dropping the guard waited until everything was sent.
    let requests = collector.requests();
    assert_eq!(requests[0].header("x-team"), Some("shop"));
    let resource = requests[0].body.resource_spans[0].resource.as_ref().unwrap();
    assert_eq!(
        attribute(&resource.attributes, "service.name"),
        Some(&Value::StringValue("doubler".into()))
    );
    let names: Vec<String> = collector.spans().iter().map(|span| span.name.clone()).collect();
    assert_eq!(names, ["double", "double"]);

    let again = vesk_otlp::init("doubler").map(drop).unwrap_err();
    assert_eq!(again.to_string(), "a global default subscriber has already been set");
}
