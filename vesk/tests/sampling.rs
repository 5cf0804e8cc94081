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

/// Sees every span of the target `seen` (it has no sampler): notes each as it closes, with
/// the nearest enclosing span it saw and the spans it follows from.
#[derive(Default)]
struct Seen {
    closed: Mutex<Vec<SeenSpan>>,
}

#[derive(Clone, Debug)]
struct SeenSpan {
    name: &'static str,
    context: vesk::store::SpanContext,
    parent: Option<vesk::store::SpanId>,
    follows_from: Vec<vesk::store::SpanContext>,
}

impl Output for Seen {
    fn on_close(&self, span: &SpanView<'_>) {
        let (name, context, parent) = (span.name(), span.context(), span.parent_span_id());
        let follows_from = span.follows_from();
        self.closed.lock().unwrap().push(SeenSpan { name, context, parent, follows_from });
    }
}

impl Seen {
    fn span(&self, name: &str) -> SeenSpan {
        let closed = self.closed.lock().unwrap();
        closed
            .iter()
            .find(|span| span.name == name)
            .cloned()
            .unwrap_or_else(|| panic!("no span {name} in {closed:?}"))
    }
}

#[vesk::instrument(target = "hidden")]
async fn hidden_request(n: u64) -> HashMap<String, String> {
    vesk::testing::yield_now().await;
    let mut headers = HashMap::new();
    inject(&mut headers);
    headers
}

#[test]
fn a_span_that_no_output_records_carries_its_trace_to_every_kind_of_child() {
    let sampled = Sampled::new(Sampler::always_off());
    let seen = Arc::new(Seen::default());
    let store = Store::new()
        .with_shared(sampled.clone())
        .with_shared_filtered(seen.clone(), "seen=trace".parse::<vesk::filter::Filter>().unwrap());
    let traceparent = |span: &vesk::Span| {
        let context = span.context().unwrap();
        format!("00-{}-{}-00", context.trace_id(), context.span_id())
    };
    vesk::dispatch::with_default(store, || {
        let outer = vesk::info_span!(target: "seen", "outer");
        let outer_id = outer.context().unwrap().span_id();
        let _in_outer = outer.enter();
        // Neither output records it: no output sees its target, and its trace is not sampled.
        let hidden = vesk::info_span!(target: "hidden", "hidden", n = 1);
        let context = hidden.context().unwrap();
        assert!(!hidden.is_disabled() && hidden.metadata().is_none(), "{hidden:?}");
        assert_eq!(context.trace_id(), outer.context().unwrap().trace_id());
        assert!(!context.is_sampled());
        assert!(hidden.dispatch().is_some());

        hidden.in_scope(|| {
            let mut headers = HashMap::new();
            inject(&mut headers);
            assert_eq!(headers["traceparent"], traceparent(&hidden));
            assert_eq!(vesk::Span::current().context(), Some(context));
            assert_eq!(vesk::Span::current().id(), hidden.id(), "one span, one id");
            vesk::info_span!(target: "seen", "inside").in_scope(|| ());
            let nested = vesk::info_span!(target: "hidden", "nested");
            assert_eq!(nested.context().unwrap().trace_id(), context.trace_id());
            nested.in_scope(|| vesk::info_span!(target: "seen", "below nested").in_scope(|| ()));
        });
        let copy = hidden.clone();
        assert_eq!((copy.context(), copy.id()), (hidden.context(), hidden.id()));
        let guarded = vesk::info_span!(target: "hidden", "guarded").entered();
        vesk::info_span!(target: "seen", "in guarded").in_scope(|| ());
        let guarded = guarded.exit();
        assert_eq!(vesk::Span::current().context(), outer.context(), "left by its guard");
        assert_eq!(guarded.context().unwrap().trace_id(), context.trace_id());
        assert!(guarded.metadata().is_none());
        drop(guarded);
        vesk::info_span!(target: "seen", parent: &hidden, "by parent").in_scope(|| ());
        vesk::info_span!(target: "seen", parent: hidden.id(), "by id").in_scope(|| ());
        let follower = vesk::info_span!(target: "seen", parent: None, "follower");
        follower.follows_from(&hidden);
        drop(follower);

        let moved = vesk::info_span!(target: "hidden", "moved");
        let moved_context = moved.context().unwrap();
        // A scoped default is the thread's own: the other thread is given it too.
        let dispatch = moved.dispatch().unwrap().clone();
        std::thread::spawn(move || {
            vesk::dispatch::with_default(dispatch, || {
                moved.in_scope(|| vesk::info_span!(target: "seen", "on a thread").in_scope(|| ()))
            })
        })
        .join()
        .unwrap();

        let future = hidden_request(2);
        let headers = vesk::testing::block_on(vesk::Instrument::in_current_span(future));
        let request = headers["traceparent"].as_str();
        assert!(request.starts_with(&format!("00-{}-", context.trace_id())), "{request}");
        assert!(request.ends_with("-00") && !request.contains(&outer_id.to_string()));
        drop(copy);
        drop(hidden);
        assert_eq!(moved_context.trace_id(), context.trace_id());
        for name in ["inside", "below nested", "by parent", "by id", "on a thread", "in guarded"] {
            let span = seen.span(name);
            assert_eq!(span.context.trace_id(), context.trace_id(), "{name}");
            assert!(!span.context.is_sampled(), "{name}");
            // The nearest enclosing span this output saw.
            assert_eq!(span.parent, Some(outer_id), "{name}");
        }
        assert_eq!(seen.span("follower").follows_from, [context]);
    });
    assert!(sampled.closed().is_empty());
    assert_eq!(seen.span("outer").parent, None);
}

#[test]
fn guards_of_a_span_without_a_record_and_of_its_handles_leave_the_stack_in_any_order() {
    let store = Store::new().with_shared(Sampled::new(Sampler::always_off()));
    // The second handle is a clone or the current span: both have a record made for them,
    // while the span's own entry was pushed without one.
    let second: [fn(&vesk::Span) -> vesk::Span; 2] = [vesk::Span::clone, |_| vesk::Span::current()];
    for (case, make) in second.into_iter().enumerate() {
        for own_first in [true, false] {
            vesk::dispatch::with_default(store.clone(), || {
                let span = vesk::info_span!("unsampled");
                assert!(span.metadata().is_none());
                let own = span.enter();
                let other = make(&span);
                let entered = other.enter();
                // Asking for the current span in between would give the entry a record.
                if own_first {
                    drop(own);
                    drop(entered);
                } else {
                    drop(entered);
                    drop(own);
                }
                let left = vesk::Span::current();
                assert!(left.is_disabled(), "case {case}, own first {own_first}: {left:?}");
            });
        }
    }
}

#[test]
fn a_span_without_a_record_asked_for_on_several_threads_at_once_stays_findable_by_its_id() {
    let dispatch =
        vesk::Dispatch::new(Store::new().with_shared(Sampled::new(Sampler::always_off())));
    let mut lost = 0;
    // A race: each round, four threads make a record of one span at the same moment; the
    // first keeps its handle, the others let go of theirs.
    for _ in 0..1000 {
        let span = vesk::dispatch::with_default(dispatch.clone(), || vesk::info_span!("shared"));
        let trace = span.context().unwrap().trace_id();
        let barrier = std::sync::Barrier::new(4);
        let child_trace = std::thread::scope(|scope| {
            let threads: Vec<_> = (0..4)
                .map(|thread| {
                    let (span, barrier, dispatch) = (&span, &barrier, dispatch.clone());
                    scope.spawn(move || {
                        vesk::dispatch::with_default(dispatch, || {
                            let entered = span.enter();
                            barrier.wait();
                            let current = vesk::Span::current();
                            barrier.wait();
                            if thread > 0 {
                                drop((current, entered));
                                barrier.wait();
                                return None;
                            }
                            barrier.wait();
                            let child = vesk::info_span!(parent: current.id(), "child");
                            Some(child.context().unwrap().trace_id())
                        })
                    })
                })
                .collect();
            let traces: Vec<_> = threads.into_iter().map(|thread| thread.join().unwrap()).collect();
            traces[0]
        });
        lost += usize::from(child_trace != Some(trace));
    }
    assert_eq!(lost, 0, "children given the span's id began traces of their own");
}
