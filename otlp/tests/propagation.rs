//! Traces across services at the collector: a handler whose parent came in the request's
//! headers, span kinds, the trace state passed on, and sampling.

mod support;

use std::collections::HashMap;

use support::collector::{attribute, Collector};
use vesk::propagation::{extract, inject};
use vesk::store::Sampler;
use vesk_otlp::proto;

const CALLER_TRACE: &str = "0af7651916cd43dd8448eb211c80319c";
const CALLER_SPAN: &str = "b7ad6b7169203331";

#[vesk::instrument(skip(headers), parent = extract(headers), fields(otel.kind = "server"))]
async fn handle(headers: &[(&str, String)], order: u64) -> HashMap<String, String> {
    vesk::testing::yield_now().await;
    call_back(order)
}

#[vesk::instrument(fields(otel.kind = "client"))]
fn call_back(order: u64) -> HashMap<String, String> {
    let mut headers = HashMap::new();
    inject(&mut headers);
    headers
}

fn headers(flags: &str) -> Vec<(&'static str, String)> {
    vec![
        ("traceparent", format!("00-{CALLER_TRACE}-{CALLER_SPAN}-{flags}")),
        ("tracestate", "rojo=00f067aa0ba902b7".into()),
    ]
}

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{b:02x}")).collect()
}

#[test]
fn a_handler_continues_the_callers_trace_with_its_kind_and_trace_state() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().service_name("back").endpoint(collector.url()).build();
    let exporter = exporter.unwrap();
    let outgoing = vesk::dispatch::with_default(&exporter, || {
        vesk::testing::block_on(handle(&headers("01"), 7))
    });
    assert!(exporter.handle().force_flush());
    let spans = collector.spans();
    let by_name: HashMap<&str, &proto::Span> = spans.iter().map(|s| (s.name.as_str(), s)).collect();
    let (server, client) = (by_name["handle"], by_name["call_back"]);

    assert_eq!(hex(&server.trace_id), CALLER_TRACE);
    assert_eq!(hex(&server.parent_span_id), CALLER_SPAN);
    assert_eq!(server.kind, proto::SPAN_KIND_SERVER);
    assert_ne!(server.flags & proto::SPAN_FLAGS_CONTEXT_IS_REMOTE, 0, "its parent is remote");
    assert_eq!(attribute(&server.attributes, "otel.kind"), None, "the kind is no attribute");
    assert_eq!(attribute(&server.attributes, "order"), Some(&proto::Value::IntValue(7)));

    assert_eq!(hex(&client.trace_id), CALLER_TRACE);
    assert_eq!(client.parent_span_id, server.span_id);
    assert_eq!(client.kind, proto::SPAN_KIND_CLIENT);
    assert_eq!(client.flags & proto::SPAN_FLAGS_CONTEXT_IS_REMOTE, 0, "its parent is local");
    for span in [server, client] {
        assert_eq!(span.trace_state, "rojo=00f067aa0ba902b7", "{}", span.name);
    }
    let expected = format!("00-{CALLER_TRACE}-{}-01", hex(&client.span_id));
    assert_eq!(outgoing["traceparent"], expected);
    assert_eq!(outgoing["tracestate"], "rojo=00f067aa0ba902b7");
}

#[test]
fn unsampled_traces_are_not_exported_and_say_so_downstream() {
    let collector = Collector::start();
    // The caller did not sample its trace, and this service samples every trace of its own.
    let exporter =
        vesk_otlp::builder().endpoint(collector.url()).sampler(Sampler::always_on().parent_based());
    let exporter = exporter.build().unwrap();
    let (outgoing, own) = vesk::dispatch::with_default(&exporter, || {
        let outgoing = vesk::testing::block_on(handle(&headers("00"), 1));
        (outgoing, call_back(2))
    });
    let stats = exporter.handle().shutdown();
    assert!(outgoing["traceparent"].ends_with("-00"), "{outgoing:?}");
    assert!(own["traceparent"].ends_with("-01"), "{own:?}");
    let names: Vec<String> = collector.spans().into_iter().map(|s| s.name).collect();
    assert_eq!(names, ["call_back"], "only the trace that started here");
    assert_eq!((stats.exported, stats.undelivered()), (1, 0));

    let nothing = vesk_otlp::builder().endpoint(collector.url()).sampler(Sampler::always_off());
    let nothing = nothing.build().unwrap();
    vesk::dispatch::with_default(&nothing, || call_back(3));
    assert_eq!(nothing.handle().shutdown().exported, 0);
    assert_eq!(collector.spans().len(), 1);
}

#[test]
fn a_sampler_ratio_outside_zero_to_one_is_an_error_of_the_builder() {
    for ratio in [-0.1, 1.5, f64::NAN] {
        let built = vesk_otlp::builder().sampler(Sampler::trace_id_ratio(ratio)).build();
        let error = built.err().map(|e| e.to_string()).unwrap_or_default();
        assert!(error.starts_with("the sampler's ratio must be from 0 to 1"), "{ratio}: {error}");
    }
}
