//! Sampling: the store decides once per trace, with the sampler of an output that records
//! sampled spans only; the spans of other traces keep their ids and pass the decision on,
//! to their children and to the requests they make, and the other outputs see them all.

use std::collections::HashMap;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex};

use vesk::fanout::Fanout;
use vesk::propagation::{extract, inject};
use vesk::store::{Output, Sampler, SpanView, Store, TraceId};
use vesk::subscriber::Event;
use vesk::testing::Capture;

/// Records sampled spans only, as the exporter does: notes each span it sees close, with
/// its trace, and counts the events it is given inside a span.
struct Sampled {
    sampler: Sampler,
    closed: Mutex<Vec<(&'static str, TraceId)>>,
    events: AtomicUsize,
}

impl Sampled {
    fn new(sampler: Sampler) -> Arc<Sampled> {
        Arc::new(Sampled { sampler, closed: Mutex::default(), events: AtomicUsize::new(0) })
    }

    fn closed(&self) -> Vec<(&'static str, TraceId)> {
        self.closed.lock().unwrap().clone()
    }
}

impl Output for Sampled {
    fn sampler(&self) -> Option<Sampler> {
        Some(self.sampler)
    }

    fn on_event(&self, _: &Event<'_>, span: Option<&SpanView<'_>>) {
        if span.is_some() {
            self.events.fetch_add(1, Ordering::Relaxed);
        }
    }

    fn on_close(&self, span: &SpanView<'_>) {
        assert!(span.context().is_sampled());
        self.closed.lock().unwrap().push((span.name(), span.context().trace_id()));
    }
}

#[vesk::instrument(fields(result = vesk::field::Empty))]
fn handle(order: u64) -> HashMap<String, String> {
    vesk::info!("handling");
    let headers = call(order);
    vesk::Span::current().record("result", "ok");
    headers
}

#[vesk::instrument(fields(otel.kind = "client"))]
fn call(order: u64) -> HashMap<String, String> {
    let mut headers = HashMap::new();
    inject(&mut headers);
    headers
}

#[test]
fn an_unsampled_trace_keeps_its_ids_for_the_other_outputs_and_outgoing_requests() {
    let sampled = Sampled::new(Sampler::always_off());
    let capture = Capture::new();
    let both = Fanout::new(Store::new().with_shared(sampled.clone())).and(capture.clone());
    let headers = vesk::dispatch::with_default(both, || handle(1));
    assert!(sampled.closed().is_empty());
    assert_eq!(sampled.events.load(Ordering::Relaxed), 0);

    let captured = capture.snapshot();
    let (outer, inner) = (captured.span("handle"), captured.span("call"));
    assert!(!outer.context.is_sampled() && !inner.context.is_sampled());
    assert_eq!(inner.context.trace_id(), outer.context.trace_id());
    outer.assert_field("result", "ok");
    assert_eq!(captured.events().len(), 1, "the other output sees the events");
    let expected = format!("00-{}-{}-00", inner.context.trace_id(), inner.context.span_id());
    assert_eq!(headers["traceparent"], expected);
}

#[test]
fn spans_that_no_output_sees_still_carry_their_trace_to_children_and_requests() {
    let sampled = Sampled::new(Sampler::always_off());
    let store = Store::new().with_shared(sampled.clone());
    let (headers, root) = vesk::dispatch::with_default(store, || {
        let root = vesk::info_span!("root", n = vesk::field::Empty);
        assert!(!root.is_disabled());
        root.record("n", 1u8);
        let headers = root.in_scope(|| handle(2));
        (headers, root.context().unwrap())
    });
    assert!(sampled.closed().is_empty());
    assert_eq!(sampled.events.load(Ordering::Relaxed), 0);
    assert!(!root.is_sampled());
    let traceparent = &headers["traceparent"];
    assert!(traceparent.starts_with(&format!("00-{}-", root.trace_id())), "{traceparent}");
    assert!(traceparent.ends_with("-00") && !traceparent.contains(&root.span_id().to_string()));
}

#[test]
fn a_ratio_keeps_about_that_share_of_traces_and_each_kept_trace_whole() {
    let sampled = Sampled::new(Sampler::trace_id_ratio(0.5));
    let store = Store::new().with_shared(sampled.clone());
    vesk::dispatch::with_default(store, || {
        for _ in 0..2000 {
            let _ = handle(3);
        }
    });
    let mut traces: HashMap<TraceId, Vec<&str>> = HashMap::new();
    for (name, trace) in sampled.closed() {
        traces.entry(trace).or_default().push(name);
    }
    assert!(traces.len().abs_diff(1000) < 150, "{} of 2000 traces kept", traces.len());
    assert!(traces.values().all(|names| names.as_slice() == ["call", "handle"]), "{traces:?}");
    assert_eq!(sampled.events.load(Ordering::Relaxed), traces.len());
}

#[test]
fn a_parent_from_another_process_decides_under_a_parent_based_sampler_only() {
    let cases = [
        (Sampler::always_on().parent_based(), [true, false]),
        (Sampler::always_off().parent_based(), [true, false]),
        (Sampler::always_on(), [true, true]),
        (Sampler::always_off(), [false, false]),
    ];
    for (sampler, expected) in cases {
        let decided = ["01", "00"].map(|flags| {
            let sampled = Sampled::new(sampler);
            let store = Store::new().with_shared(sampled.clone());
            let parent = format!("00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-{flags}");
            let headers = [("traceparent", parent)];
            vesk::dispatch::with_default(store, || {
                let span = vesk::info_span!(parent: extract(&headers), "server");
                let context = span.context().unwrap();
                assert_eq!(context.trace_id().to_string(), "0af7651916cd43dd8448eb211c80319c");
                assert!(!context.is_remote(), "the span is of this process");
                context.is_sampled()
            })
        });
        assert_eq!(decided, expected, "{sampler}");
    }
}
