//! Streams under `Instrument` (feature `futures`): every `poll_next` runs inside the span,
//! also when the stream waits on something between its items, and the consumer's own
//! work between items does not. Without the feature this binary holds no test.
#![cfg(feature = "futures")]

use core::future::{poll_fn, Future};
use core::pin::Pin;
use core::task::{Context, Poll};

use futures_core::stream::{FusedStream, Stream};
use vesk::testing::{self, capture};
use vesk::{event, span, Instrument, Level};

/// Yields `0..count`, each item made by an `async` block that waits once before it
/// records an event and answers; records an event when it is dropped.
struct Numbers {
    next: u32,
    count: u32,
    making: Option<Pin<Box<dyn Future<Output = u32>>>>,
}

impl Numbers {
    fn new(count: u32) -> Numbers {
        Numbers { next: 0, count, making: None }
    }
}

impl Stream for Numbers {
    type Item = u32;

    fn poll_next(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<u32>> {
        if self.making.is_none() {
            if self.next == self.count {
                return Poll::Ready(None);
            }
            let n = self.next;
            self.next += 1;
            self.making = Some(Box::pin(async move {
                testing::yield_now().await;
                event!(Level::INFO, made = n);
                n
            }));
        }
        let made = self.making.as_mut().expect("an item is being made").as_mut().poll(cx);
        if made.is_ready() {
            self.making = None;
        }
        made.map(Some)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        let left = (self.count - self.next) as usize + usize::from(self.making.is_some());
        (left, Some(left))
    }
}

impl Drop for Numbers {
    fn drop(&mut self) {
        event!(Level::INFO, dropped = self.next);
    }
}

/// The next item of `stream`, as `StreamExt::next` would give it.
async fn next<S: Stream + Unpin>(stream: &mut S) -> Option<S::Item> {
    poll_fn(|cx| Pin::new(&mut *stream).poll_next(cx)).await
}

#[test]
fn every_poll_of_a_stream_runs_inside_its_span() {
    let captured = capture(|| {
        let mut numbers = Numbers::new(2).instrument(span!(Level::INFO, "numbers"));
        assert_eq!(numbers.size_hint(), (2, Some(2)));
        let sum = testing::block_on(async {
            let mut sum = 0;
            while let Some(n) = next(&mut numbers).await {
                event!(Level::INFO, got = n);
                testing::yield_now().await;
                sum += n;
            }
            sum
        });
        assert_eq!(sum, 1);
        // The ended stream was dropped inside the span; polling again answers `None`.
        assert!(numbers.is_terminated());
        assert_eq!(numbers.size_hint(), (0, Some(0)));
        assert!(numbers.inner().is_none());
        assert_eq!(testing::block_on(next(&mut numbers)), None);
    });
    assert_eq!(
        captured.timeline(),
        [
            "new numbers",
            // Item 0: one poll that waits, one that answers.
            "enter numbers",
            "exit numbers",
            "enter numbers",
            "event INFO made=0",
            "exit numbers",
            "event INFO got=0",
            // Item 1 likewise.
            "enter numbers",
            "exit numbers",
            "enter numbers",
            "event INFO made=1",
            "exit numbers",
            "event INFO got=1",
            // The end, and the drop of the stream inside the span.
            "enter numbers",
            "event INFO dropped=2",
            "exit numbers",
            "close numbers",
        ]
    );
}

#[test]
fn a_stream_dropped_before_its_end_is_dropped_inside_its_span() {
    let captured = capture(|| {
        let mut numbers = Numbers::new(5).instrument(span!(Level::INFO, "numbers"));
        assert_eq!(testing::block_on(next(&mut numbers)), Some(0));
        assert!(!numbers.is_terminated());
        drop(numbers);
    });
    let events = captured.events();
    events
        .last()
        .expect("the drop's event")
        .assert_field("dropped", 1u32)
        .assert_in_span("numbers");
    assert!(captured.span("numbers").is_closed());
}
