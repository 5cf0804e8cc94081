//! `Instrument`: the span is entered around every poll and while an unfinished
//! future is dropped.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

use vesk::testing::{block_on, capture, poll_once, yield_now};
use vesk::{event, span, Instrument, Level, Span};

/// Records an event when dropped, to show which span a destructor runs in.
struct DropProbe(&'static str);

impl Drop for DropProbe {
    fn drop(&mut self) {
        event!(Level::INFO, dropped = self.0);
    }
}

#[test]
fn the_span_is_entered_around_each_poll_and_exited_between() {
    let captured = capture(|| {
        let future = async {
            event!(Level::INFO, step = 1u8);
            yield_now().await;
            event!(Level::INFO, step = 2u8);
            yield_now().await;
            event!(Level::INFO, step = 3u8);
            "done"
        }
        .instrument(span!(Level::INFO, "task"));
        assert_eq!(block_on(future), "done");
    });
    assert_eq!(
        captured.timeline(),
        [
            "new task",
            "enter task",
            "event INFO step=1",
            "exit task",
            "enter task",
            "event INFO step=2",
            "exit task",
            "enter task",
            "event INFO step=3",
            "exit task",
            "close task",
        ]
    );
    for event in captured.events() {
        event.assert_in_span("task");
    }
    assert_eq!(captured.span("task").entered_count(), 3);
}

#[test]
fn nested_instrumented_futures_nest_their_spans() {
    let captured = capture(|| {
        let inner = async {
            yield_now().await;
            event!(Level::DEBUG, "inner work");
        };
        let outer = async move {
            inner.instrument(span!(Level::DEBUG, "inner")).await;
            event!(Level::INFO, "outer work");
        }
        .instrument(span!(Level::INFO, "outer"));
        block_on(outer);
    });
    captured.span("inner").assert_parent("outer");
    let events = captured.events();
    events[0].assert_in_span("inner");
    events[1].assert_in_span("outer");
    assert_eq!(
        captured.enter_exit(),
        [
            "enter outer",
            "enter inner",
            "exit inner",
            "exit outer",
            "enter outer",
            "enter inner",
            "exit inner",
            "exit outer",
        ]
    );
}

#[test]
fn an_unfinished_future_is_dropped_inside_its_span() {
    let captured = capture(|| {
        let probe = DropProbe("unfinished");
        let mut future = Box::pin(
            async move {
                let _probe = probe;
                yield_now().await;
                unreachable!("never polled again");
            }
            .instrument(span!(Level::INFO, "abandoned")),
        );
        assert!(poll_once(future.as_mut()).is_pending());
        drop(future);
    });
    assert_eq!(
        captured.timeline(),
        [
            "new abandoned",
            "enter abandoned",
            "exit abandoned",
            "enter abandoned",
            "event INFO dropped=\"unfinished\"",
            "exit abandoned",
            "close abandoned",
        ]
    );
    captured.events()[0].assert_in_span("abandoned");
}

#[test]
fn a_finished_future_is_dropped_during_its_last_poll() {
    let captured = capture(|| {
        let probe = DropProbe("finished");
        let future = async move {
            let probe = probe;
            yield_now().await;
            probe.0.len()
        }
        .instrument(span!(Level::INFO, "complete"));
        let mut future = Box::pin(future);
        assert!(poll_once(future.as_mut()).is_pending());
        assert_eq!(poll_once(future.as_mut()), Poll::Ready(8));
        assert!(future.inner().is_none());
        drop(future);
    });
    // The probe dies with the finished future, inside the second poll; dropping
    // the wrapper afterwards enters nothing.
    assert_eq!(
        captured.enter_exit(),
        ["enter complete", "exit complete", "enter complete", "exit complete"]
    );
    captured.events()[0].assert_in_span("complete");
}

#[test]
fn a_disabled_span_runs_the_future_unchanged() {
    let captured = capture(|| {
        let future = async { 5 }.instrument(Span::none());
        assert!(future.span().is_disabled());
        assert_eq!(block_on(future), 5);
    });
    captured.assert_empty();
}

#[test]
fn in_current_span_captures_the_span_at_the_call() {
    let captured = capture(|| {
        let outer = span!(Level::INFO, "outer");
        let future = outer.in_scope(|| async { event!(Level::INFO, "later") }.in_current_span());
        block_on(future);
    });
    captured.events()[0].assert_in_span("outer");
}

/// A hand-written future that is `!Unpin` and checks that it is never moved
/// between polls.
struct AddressCheck {
    seen: Option<usize>,
    polls: u8,
    _pinned: std::marker::PhantomPinned,
}

impl Future for AddressCheck {
    type Output = u8;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u8> {
        // SAFETY: the fields are only read and written in place, never moved out.
        #[allow(unsafe_code)]
        let this = unsafe { self.get_unchecked_mut() };
        let address = this as *const AddressCheck as usize;
        assert_eq!(*this.seen.get_or_insert(address), address, "moved while pinned");
        this.polls += 1;
        if this.polls == 3 {
            Poll::Ready(this.polls)
        } else {
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

#[test]
fn a_pinned_inner_future_stays_in_place() {
    let captured = capture(|| {
        let future = AddressCheck { seen: None, polls: 0, _pinned: std::marker::PhantomPinned };
        let output = block_on(future.instrument(span!(Level::INFO, "pinned")));
        assert_eq!(output, 3);
    });
    assert_eq!(captured.span("pinned").entered_count(), 3);
}

#[test]
fn instrumented_futures_can_move_between_threads() {
    fn assert_send<T: Send>(_: &T) {}
    let capture = vesk::testing::Capture::new();
    let future = capture.run(|| {
        async {
            yield_now().await;
            event!(Level::INFO, "on another thread");
        }
        .instrument(span!(Level::INFO, "moving"))
    });
    assert_send(&future);
    // Events go to the subscriber of the thread that polls; the span keeps its own.
    let polling = capture.clone();
    std::thread::spawn(move || polling.run(|| block_on(future))).join().unwrap();
    let captured = capture.snapshot();
    captured.events()[0].assert_in_span("moving");
    assert_eq!(captured.span("moving").entered_count(), 2);
}
