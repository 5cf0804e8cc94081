//! Traces across services at the collector: a handler whose parent came in the request's
//! headers, span kinds, the trace state and baggage passed on, and sampling.

mod support;

use std::collections::HashMap;

use support::collector::{attribute, Collector};
use vesk::propagation::baggage::{self, Baggage};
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

/// The front's request for a customer's order: the trace context and the customer's
/// baggage in its headers.
#[vesk::instrument(fields(otel.kind = "client"))]
fn order_for(customer: &str) -> Vec<(String, String)> {
    let mut headers = Vec::new();
    inject(&mut headers);
    let mut baggage = Baggage::new();
    baggage.insert("customer", customer).unwrap();
    baggage.inject(&mut headers);
    // A member another service added on the way, with a property.
    headers.push(("baggage".into(), "region=eu-west;origin=edge".into()));
    headers
}

/// The back's handler: its span records the customer, and its own request carries the
/// baggage on.
#[vesk::instrument(
    skip(headers),
    parent = extract(headers),
    fields(otel.kind = "server", customer = vesk::field::Empty)
)]
async fn take_order(headers: &[(String, String)]) -> HashMap<String, String> {
    let baggage = baggage::extract(headers);
    vesk::Span::current().record("customer", baggage.get("customer"));
    vesk::testing::yield_now().await;
    let mut onward = call_back(1);
    baggage.inject(&mut onward);
    onward
}

#[test]
fn baggage_travels_from_the_front_to_the_back_and_on() {
    let collector = Collector::start();
    let front = vesk_otlp::builder().service_name("front").endpoint(collector.url()).build();
    let back = vesk_otlp::builder().service_name("back").endpoint(collector.url()).build();
    let (front, back) = (front.unwrap(), back.unwrap());
    let request = vesk::dispatch::with_default(&front, || order_for("Zoë, «VIP»"));
    let onward =
        vesk::dispatch::with_default(&back, || vesk::testing::block_on(take_order(&request)));
    assert!(front.handle().force_flush() && back.handle().force_flush());
    let spans = collector.spans();
    let by_name: HashMap<&str, &proto::Span> = spans.iter().map(|s| (s.name.as_str(), s)).collect();
    let (client, server) = (by_name["order_for"], by_name["take_order"]);

    assert_eq!((&server.trace_id, &server.parent_span_id), (&client.trace_id, &client.span_id));
    let customer = attribute(&server.attributes, "customer");
    assert_eq!(customer, Some(&proto::Value::StringValue("Zoë, «VIP»".into())));
    let below = by_name["call_back"];
    assert_eq!(below.parent_span_id, server.span_id);
    assert_eq!(attribute(&below.attributes, "customer"), None, "no span records it unasked");
    assert_eq!(
        onward["baggage"], "customer=Zo%C3%AB%2C%20%C2%ABVIP%C2%BB,region=eu-west;origin=edge",
        "both headers' members passed on as one, the property with them"
    );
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
