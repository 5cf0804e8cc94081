//! The guards that keep a span entered.

use std::fmt;
use std::marker::PhantomData;

use super::Span;

/// Keeps a span entered until dropped; made by [`Span::enter`].
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct Entered<'a> {
    pub(super) span: &'a Span,
    // The thread's stack of entered spans must be popped on the thread that pushed.
    pub(super) _not_send: PhantomData<*mut ()>,
}

impl Drop for Entered<'_> {
    #[inline]
    fn drop(&mut self) {
        self.span.do_exit();
    }
}

impl fmt::Debug for Entered<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Entered").field(self.span).finish()
    }
}

/// Owns a span and keeps it entered until dropped; made by [`Span::entered`].
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct EnteredSpan {
    pub(super) span: Span,
    pub(super) _not_send: PhantomData<*mut ()>,
}

impl EnteredSpan {
    /// The entered span.
    pub fn span(&self) -> &Span {
        &self.span
    }

    /// Exits the span and hands it back.
    pub fn exit(mut self) -> Span {
        self.span.do_exit();
        // The guard's own drop then exits a disabled span, which does nothing.
        std::mem::take(&mut self.span)
    }
}

impl Drop for EnteredSpan {
    fn drop(&mut self) {
        self.span.do_exit();
    }
}

impl fmt::Debug for EnteredSpan {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("EnteredSpan").field(&self.span).finish()
    }
}
