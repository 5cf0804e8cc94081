//! Span names, levels, targets, parents, follows-from links, entering and closing.

use vesk::testing::{capture, Capture};
use vesk::{event, span, Id, Level, Span};

const NAME: &str = "named_by_constant";
const TARGET: &str = "target::from::constant";
const LEVEL: Level = Level::WARN;

#[test]
fn names_targets_and_levels_take_every_accepted_form() {
    let captured = capture(|| {
        let _a = span!(target: module_path!(), Level::INFO, "literal");
        let _b = span!(target: "given::target", Level::DEBUG, NAME);
        let _c = span!(target: TARGET, LEVEL, "by_constants");
        let _d = span!(vesk::Level::ERROR, "default_target");
        let _e = span!(Level::TRACE, "trace");
    });
    let expected = [
        ("literal", module_path!(), Level::INFO),
        ("named_by_constant", "given::target", Level::DEBUG),
        ("by_constants", TARGET, Level::WARN),
        ("default_target", module_path!(), Level::ERROR),
        ("trace", module_path!(), Level::TRACE),
    ];
    let spans = captured.spans();
    assert_eq!(spans.len(), expected.len());
    for (span, (name, target, level)) in spans.iter().zip(expected) {
        assert_eq!((span.name, span.target, span.level), (name, target, level));
        assert_eq!(span.module_path, module_path!());
        assert_eq!(span.file, file!());
    }
}

#[test]
fn contextual_parents_follow_the_entered_spans() {
    let captured = capture(|| {
        let outer = span!(Level::INFO, "outer");
        let _outer = outer.enter();
        let inner = span!(Level::INFO, "inner");
        inner.in_scope(|| {
            let _leaf = span!(Level::INFO, "leaf");
            event!(Level::INFO, "in inner");
        });
        let _sibling = span!(Level::INFO, "sibling");
        event!(Level::INFO, "in outer");
    });
    captured.span("outer").assert_root();
    captured.span("inner").assert_parent("outer");
    captured.span("leaf").assert_parent("inner");
    captured.span("sibling").assert_parent("outer");
    let outer = captured.span("outer");
    let children: Vec<&str> = outer.children().iter().map(|span| span.name).collect();
    assert_eq!(children, ["inner", "sibling"]);
    let events = captured.events();
    events[0].assert_in_span("inner");
    events[1].assert_in_span("outer");
    assert!(!events[0].explicit_parent);
    assert!(!captured.span("inner").explicit_parent);
}

#[test]
fn explicit_parents_accept_spans_ids_options_and_none() {
    let captured = capture(|| {
        let root = span!(Level::INFO, "root");
        let other = span!(Level::INFO, "other");
        let _entered = other.enter(); // the contextual parent that explicit ones override
        let _by_ref = span!(target: "t", parent: &root, Level::INFO, "by_ref");
        let _by_id = span!(target: "t", parent: root.id(), Level::INFO, "by_option_id");
        let id: Id = root.id().unwrap();
        let _by_plain_id = span!(parent: id, Level::INFO, "by_id");
        let _by_id_ref = span!(parent: &id, Level::INFO, "by_id_ref");
        let _by_value = span!(parent: root.clone(), Level::INFO, "by_value");
        let _current = span!(parent: Span::current(), Level::INFO, "by_current");
        let _none = span!(target: "t", parent: None, Level::INFO, "explicit_root");
        let _disabled = span!(parent: Span::none(), Level::INFO, "disabled_parent");
        event!(target: "t", parent: &root, Level::INFO, "explicit event");
        event!(parent: None, Level::INFO, "root event");
    });
    for name in ["by_ref", "by_option_id", "by_id", "by_id_ref", "by_value"] {
        let span = captured.span(name);
        span.assert_parent("root");
        assert!(span.explicit_parent, "{name}");
    }
    captured.span("by_current").assert_parent("other");
    captured.span("explicit_root").assert_root();
    captured.span("disabled_parent").assert_root();
    let events = captured.events();
    events[0].assert_in_span("root");
    assert!(events[0].explicit_parent);
    assert!(events[1].span().is_none());
}

#[test]
fn follows_from_accepts_spans_ids_and_options() {
    let captured = capture(|| {
        let a = span!(Level::INFO, "a");
        let b = span!(Level::INFO, "b");
        let c = span!(Level::INFO, "c");
        let span = span!(Level::INFO, "effect");
        // The loop that generated code writes for `follows_from = [&a, &b]`.
        for cause in [&a, &b] {
            span.follows_from(cause);
        }
        let ids: Vec<Id> = vec![c.id().unwrap()];
        for cause in ids {
            span.follows_from(cause);
        }
        for cause in [a.id(), None, Span::none().id()] {
            span.follows_from(cause);
        }
        let c_id = c.id().unwrap();
        #[allow(clippy::needless_borrows_for_generic_args)] // the reference form is under test
        span.follows_from(&c_id).follows_from(Span::none());
        Span::none().follows_from(&a); // a disabled span ignores causes
    });
    captured.span("effect").assert_follows_from(&["a", "b", "c", "a", "c"]);
    assert!(captured.timeline().contains(&"effect follows b".to_string()));
}

#[test]
fn enter_exit_and_close_are_reported_in_order() {
    let captured = capture(|| {
        let outer = span!(Level::INFO, "outer");
        {
            let _g1 = outer.enter();
            let inner = span!(Level::INFO, "inner").entered();
            event!(Level::DEBUG, step = 1u8);
            let inner = inner.exit();
            let _again = inner.enter();
        }
        let clone = outer.clone();
        drop(outer);
        clone.in_scope(|| {});
    });
    assert_eq!(
        captured.timeline(),
        [
            "new outer",
            "enter outer",
            "new inner",
            "enter inner",
            "event DEBUG step=1",
            "exit inner",
            "enter inner",
            "exit inner",
            "close inner",
            "exit outer",
            "enter outer",
            "exit outer",
            "close outer",
        ]
    );
    let outer = captured.span("outer");
    assert_eq!((outer.entered_count(), outer.exited_count()), (2, 2));
    assert!(outer.is_closed());
}

#[test]
fn span_current_tracks_the_innermost_entered_span() {
    let capture = Capture::new();
    capture.run(|| {
        assert!(Span::current().is_disabled());
        let a = span!(Level::INFO, "a");
        let _a = a.enter();
        assert_eq!(Span::current().id(), a.id());
        {
            let b = span!(Level::INFO, "b");
            let _b = b.enter();
            assert_eq!(Span::current().metadata().unwrap().name(), "b");
        }
        assert_eq!(Span::current().id(), a.id());
    });
    assert!(Span::current().is_disabled());
}

#[test]
fn guards_dropped_out_of_order_leave_the_right_span_current() {
    let captured = capture(|| {
        let a = span!(Level::INFO, "a");
        let b = span!(Level::INFO, "b");
        let ga = a.enter();
        let gb = b.enter();
        drop(ga);
        assert_eq!(Span::current().id(), b.id());
        let _c = span!(Level::INFO, "c");
        drop(gb);
        assert!(Span::current().is_disabled());
    });
    captured.span("c").assert_parent("b");
}

#[test]
fn spans_of_two_subscribers_with_the_same_id_leave_the_right_span_current() {
    // Each subscriber numbers its spans from 1, so these two spans carry one id: leaving
    // `a` must take `a` off the thread's entered spans, not the newest span with its id.
    let first = Capture::new();
    let second = Capture::new();
    let _first_default = first.set_default();
    let a = span!(Level::INFO, "a");
    let b = {
        let _second_default = second.set_default();
        span!(Level::INFO, "b")
    };
    assert_eq!(a.id(), b.id());
    let ga = a.enter();
    let gb = b.enter();
    drop(ga);
    assert_eq!(Span::current().metadata().map(|m| m.name()), Some("b"));
    drop(gb);
    assert!(Span::current().is_disabled());
}

#[test]
fn disabled_spans_do_nothing() {
    // No subscriber on this thread (and no global one in this test binary).
    let span = span!(Level::ERROR, "nobody listens", n = 1u8);
    assert!(span.is_disabled());
    assert_eq!(span.id(), None);
    assert!(span.metadata().is_none());
    let _entered = span.enter();
    span.record("n", 2u8).follows_from(&span);
    assert!(Span::current().is_disabled());
}

#[test]
fn captures_on_different_threads_are_independent() {
    let handles: Vec<_> = (0..4u64)
        .map(|n| {
            std::thread::spawn(move || {
                let captured = capture(|| {
                    let _span = span!(Level::INFO, "worker", n = n);
                    event!(Level::INFO, n = n);
                });
                assert_eq!(captured.spans().len(), 1);
                captured.span("worker").assert_field("n", n);
                captured.events()[0].assert_field("n", n);
            })
        })
        .collect();
    for handle in handles {
        handle.join().unwrap();
    }
}

#[test]
fn spans_are_send_and_sync_and_work_across_threads() {
    fn assert_send_sync<T: Send + Sync>(_: &T) {}
    let capture = Capture::new();
    let span = capture.run(|| span!(Level::INFO, "shared"));
    assert_send_sync(&span);
    std::thread::spawn(move || {
        let _entered = span.enter();
        // This thread has no subscriber of its own; the span still knows its own.
        assert_eq!(Span::current().id(), span.id());
    })
    .join()
    .unwrap();
    assert_eq!(capture.snapshot().enter_exit(), ["enter shared", "exit shared"]);
}

#[test]
fn a_panic_inside_a_span_still_exits_and_closes_it() {
    let capture = Capture::new();
    let result = std::panic::catch_unwind(|| {
        capture.run(|| {
            let span = span!(Level::INFO, "diverges");
            let _entered = span.enter();
            event!(Level::INFO, "before the panic");
            panic!("boom");
        })
    });
    assert!(result.is_err());
    let captured = capture.snapshot();
    assert_eq!(
        captured.timeline(),
        [
            "new diverges",
            "enter diverges",
            "event INFO message=before the panic",
            "exit diverges",
            "close diverges"
        ]
    );
    // The scoped default was unset during unwinding, and the capture still works.
    assert!(vesk::dispatch::current().is_none());
    capture.run(|| event!(Level::INFO, "after"));
    assert_eq!(capture.snapshot().events().len(), 2);
}

/// A subscriber written before `close_span` existed: it only overrides the old `close`.
#[derive(Default)]
struct OldCloser {
    closed: std::sync::Mutex<Vec<u64>>,
}

#[allow(deprecated)]
impl vesk::Subscriber for OldCloser {
    fn new_span(&self, _span: &vesk::subscriber::Attributes<'_>) -> Id {
        Id::from_u64(7)
    }
    fn record(&self, _span: &Id, _values: &vesk::field::ValueSet<'_>) {}
    fn record_follows_from(&self, _span: &Id, _follows: &Id) {}
    fn event(&self, _event: &vesk::subscriber::Event<'_>) {}
    fn enter(&self, _span: &Id) {}
    fn exit(&self, _span: &Id) {}
    fn close(&self, span: Id) {
        self.closed.lock().unwrap().push(span.to_u64());
    }
}

#[test]
#[allow(deprecated)]
fn deprecated_names_keep_working() {
    let old = std::sync::Arc::new(OldCloser::default());
    vesk::dispatch::with_default(vesk::Dispatch::from_arc(old.clone()), || {
        let span = span!(Level::INFO, "old");
        assert!(!span.is_none());
        drop(span);
    });
    assert_eq!(*old.closed.lock().unwrap(), [7], "close_span's default forwards to close");

    assert!(Span::none().is_none());
    assert_eq!(Id::from_u64(9).into_u64(), 9);
    let old_name: vesk::testing::Value = vesk::testing::RecordedValue::U64(1);
    assert_eq!(old_name, vesk::testing::Value::U64(1));
}

#[test]
fn levels_names_and_targets_may_be_chosen_at_run_time() {
    fn pick(n: u32) -> (Level, &'static str, &'static str) {
        match n {
            0 => (Level::WARN, "first", "run::time::a"),
            _ => (Level::DEBUG, "second", "run::time::b"),
        }
    }
    let captured = capture(|| {
        for n in 0..2 {
            let (level, name, target) = pick(n);
            let _span = span!(target: target, level, name, n = n);
            event!(target: target, level, n = n);
        }
    });
    let spans = captured.spans();
    let seen: Vec<_> = spans.iter().map(|span| (span.name, span.target, span.level)).collect();
    assert_eq!(
        seen,
        [("first", "run::time::a", Level::WARN), ("second", "run::time::b", Level::DEBUG)]
    );
    let events: Vec<_> =
        captured.events().iter().map(|event| (event.target, event.level)).collect();
    assert_eq!(events, [("run::time::a", Level::WARN), ("run::time::b", Level::DEBUG)]);
}
