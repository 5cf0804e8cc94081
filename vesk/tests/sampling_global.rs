//! Spans of unsampled traces with the global subscriber, whose spans are made in one step:
//! those that no output records carry their trace on as the others do, to their children,
//! across `await` and threads, and to outgoing requests, and no output that honours
//! sampling sees them.
//!
//! This binary holds a single test, because it sets the global subscriber.

use std::collections::HashMap;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex};

use vesk::propagation::{extract, inject};
use vesk::store::{Output, Sampler, SpanContext, SpanView, Store};

/// Records sampled spans only, as the exporter does.
#[derive(Default)]
struct Sampled(AtomicUsize);

impl Output for Sampled {
    fn sampler(&self) -> Option<Sampler> {
        Some(Sampler::always_on().parent_based())
    }
    fn on_close(&self, span: &SpanView<'_>) {
        assert!(span.context().is_sampled(), "{}", span.name());
        self.0.fetch_add(1, Ordering::Relaxed);
    }
}

/// Sees the spans of the target `seen` whatever their trace: their contexts by name.
#[derive(Default)]
struct Seen(Mutex<HashMap<&'static str, (SpanContext, Option<vesk::store::SpanId>)>>);

impl Output for Seen {
    fn on_close(&self, span: &SpanView<'_>) {
        let entry = (span.context(), span.parent_span_id());
        self.0.lock().unwrap().insert(span.name(), entry);
    }
}

#[vesk::instrument]
fn client(n: u64) -> HashMap<String, String> {
    let mut headers = HashMap::new();
    inject(&mut headers);
    headers
}

#[vesk::instrument]
async fn server(headers: &HashMap<String, String>) -> (SpanContext, HashMap<String, String>) {
    vesk::testing::yield_now().await;
    let own = vesk::Span::current().context().unwrap();
    vesk::info_span!(target: "seen", "inside server").in_scope(|| ());
    let handed = vesk::Span::current();
    let on_thread = std::thread::spawn(move || handed.in_scope(|| client(2))).join().unwrap();
    (own, on_thread)
}

#[test]
fn unrecorded_spans_of_the_global_subscriber_carry_their_trace_on() {
    let (sampled, seen) = (Arc::new(Sampled::default()), Arc::new(Seen::default()));
    let store = Store::new()
        .with_shared(sampled.clone())
        .with_shared_filtered(seen.clone(), "seen=trace".parse::<vesk::filter::Filter>().unwrap());
    vesk::dispatch::set_global_default(store).unwrap();

    let trace = "0af7651916cd43dd8448eb211c80319c";
    let incoming: HashMap<String, String> = [
        ("traceparent".to_string(), format!("00-{trace}-b7ad6b7169203331-00")),
        ("tracestate".to_string(), "rojo=00f067aa0ba902b7".to_string()),
    ]
    .into();
    let request = vesk::info_span!(parent: extract(&incoming), "request");
    assert!(request.metadata().is_none(), "no output records it: {request:?}");
    let future = vesk::Instrument::instrument(server(&incoming), request.clone());
    let (own, outgoing) = vesk::testing::block_on(future);
    assert_eq!(own.trace_id().to_string(), trace);
    assert!(!own.is_sampled());
    let sent = &outgoing["traceparent"];
    assert!(sent.starts_with(&format!("00-{trace}-")) && sent.ends_with("-00"), "{sent}");
    assert!(!sent.contains("b7ad6b7169203331") && !sent.contains(&own.span_id().to_string()));
    assert_eq!(outgoing["tracestate"], "rojo=00f067aa0ba902b7", "passed on unchanged");
    let (inside, parent) = seen.0.lock().unwrap()["inside server"];
    assert_eq!((inside.trace_id().to_string(), inside.is_sampled()), (trace.to_string(), false));
    assert_eq!(parent.map(|id| id.to_string()).as_deref(), Some("b7ad6b7169203331"));

    // A trace that starts here is sampled, and only its spans reach the sampled output.
    let own_trace = client(3);
    assert!(own_trace["traceparent"].ends_with("-01"), "{own_trace:?}");
    drop(request);
    assert_eq!(sampled.0.load(Ordering::Relaxed), 1);
}
