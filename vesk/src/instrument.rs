//! Attaching a span to a future, so that the span is entered whenever the future runs;
//! with the feature `futures`, to a stream likewise.

use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll};

use crate::Span;

/// Attaches spans to futures.
///
/// Implemented for every type; [`instrument`](Instrument::instrument) is meant for
/// futures and, with the feature `futures`, for streams (`futures_core::Stream`), whose
/// every `poll_next` then runs inside the span.
///
/// ```
/// use vesk::{Instrument, Level};
/// let future = async { 40 + 2 }.instrument(vesk::span!(Level::INFO, "answer"));
/// assert_eq!(vesk::testing::block_on(future), 42);
/// ```
pub trait Instrument: Sized {
    /// Wraps `self` so that `span` is entered during every poll and while the
    /// future is dropped before it finished.
    fn instrument(self, span: Span) -> Instrumented<Self> {
        Instrumented { span, inner: Some(self) }
    }

    /// Wraps `self` in the span that is current now, see [`Span::current`].
    ///
    /// This is what a future needs before it is handed to an executor
    /// (`tokio::spawn(task.in_current_span())`): the executor polls it later, on
    /// another thread or after the spawning function returned, where the spawning
    /// span is no longer current. The span of an instrumented `async fn` is made at
    /// its first poll, so without this it would start a trace of its own.
    ///
    /// ```
    /// use std::future::Future;
    /// use std::pin::Pin;
    /// use vesk::{Instrument, Level};
    ///
    /// #[vesk::instrument]
    /// async fn fetch(id: u64) -> u64 {
    ///     id * 2
    /// }
    ///
    /// type Task = Pin<Box<dyn Future<Output = u64>>>;
    ///
    /// let captured = vesk::testing::capture(|| {
    ///     let spawned = vesk::span!(Level::INFO, "request").in_scope(|| {
    ///         let plain: Task = Box::pin(fetch(1)); // as `tokio::spawn(fetch(1))`
    ///         let kept: Task = Box::pin(fetch(2).in_current_span());
    ///         [plain, kept]
    ///     });
    ///     // An executor polls them later, outside `request`.
    ///     for task in spawned {
    ///         vesk::testing::block_on(task);
    ///     }
    /// });
    /// let fetches = captured.spans_named("fetch");
    /// fetches[0].assert_root().assert_field("id", 1u64);
    /// fetches[1].assert_parent("request").assert_field("id", 2u64);
    /// ```
    fn in_current_span(self) -> Instrumented<Self> {
        self.instrument(Span::current())
    }
}

impl<T> Instrument for T {}

/// A future that enters its span around every poll of the inner future; made by
/// [`Instrument::instrument`]. With the feature `futures`, a stream that enters it around
/// every `poll_next` of the inner stream likewise.
///
/// When the inner future finishes, or the inner stream ends, it is dropped at once, still
/// inside the span; a stream that ended goes on answering `None` without entering it.
/// When an `Instrumented` is dropped before its future finished, the span is
/// entered again while the inner future is dropped, so that whatever its
/// destructors record lands in the span.
#[derive(Debug)]
#[must_use = "futures do nothing unless polled"]
pub struct Instrumented<F> {
    span: Span,
    /// The inner future, structurally pinned; `None` once it has finished.
    inner: Option<F>,
}

impl<F> Instrumented<F> {
    /// The span that is entered around each poll.
    pub fn span(&self) -> &Span {
        &self.span
    }

    /// The inner future, or `None` once it has finished.
    pub fn inner(&self) -> Option<&F> {
        self.inner.as_ref()
    }

    /// Splits a pinned `Instrumented` into its span and its pinned inner future.
    #[allow(unsafe_code)]
    fn project(self: Pin<&mut Self>) -> (&Span, Pin<&mut Option<F>>) {
        // SAFETY: `inner` is pinned structurally and `span` is not:
        // - `Instrumented<F>` is `Unpin` only when `F` is (auto trait; `Span` is `Unpin`);
        // - nothing moves `inner` out of a pinned `Instrumented`: the only writes
        //   go through `Pin::set`, which drops the old value in place, and `Drop`
        //   below drops it in place too; there is no method taking `inner` by value;
        // - the struct is not `repr(packed)`.
        // `span` is only read through a shared reference.
        unsafe {
            let this = self.get_unchecked_mut();
            (&this.span, Pin::new_unchecked(&mut this.inner))
        }
    }
}

impl<F: Future> Future for Instrumented<F> {
    type Output = F::Output;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        let (span, mut inner) = self.project();
        let _entered = span.enter();
        let poll = match inner.as_mut().as_pin_mut() {
            Some(future) => future.poll(cx),
            None => panic!("`Instrumented` polled after it finished"),
        };
        if poll.is_ready() {
            // Drop the finished future now, while the span is still entered.
            inner.set(None);
        }
        poll
    }
}

impl<F> Drop for Instrumented<F> {
    fn drop(&mut self) {
        if self.inner.is_some() {
            let _entered = self.span.enter();
            // Assigning drops the old future in place: it is not moved, which keeps
            // the pinning promise made in `project`.
            self.inner = None;
        }
    }
}

#[cfg(feature = "futures")]
#[cfg_attr(docsrs, doc(cfg(feature = "futures")))]
impl<S: futures_core::Stream> futures_core::Stream for Instrumented<S> {
    type Item = S::Item;

    fn poll_next(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<S::Item>> {
        let (span, mut inner) = self.project();
        let Some(stream) = inner.as_mut().as_pin_mut() else {
            return Poll::Ready(None);
        };
        let _entered = span.enter();
        let poll = stream.poll_next(cx);
        if let Poll::Ready(None) = poll {
            // Drop the ended stream now, while the span is still entered.
            inner.set(None);
        }
        poll
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.inner.as_ref().map_or((0, Some(0)), |stream| stream.size_hint())
    }
}

#[cfg(feature = "futures")]
#[cfg_attr(docsrs, doc(cfg(feature = "futures")))]
impl<S: futures_core::Stream> futures_core::stream::FusedStream for Instrumented<S> {
    fn is_terminated(&self) -> bool {
        self.inner.is_none()
    }
}
