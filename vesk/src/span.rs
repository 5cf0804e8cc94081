//! Spans: periods of time that code enters and leaves, and the thread's stack of
//! entered spans that gives new spans and events their parent.

use std::cell::RefCell;
use std::fmt;
use std::marker::PhantomData;
use std::sync::Arc;

use crate::dispatch::{Dispatch, Holder};
use crate::field::{Value, ValueSet};
use crate::subscriber::{Attributes, Parent};
use crate::{Id, Metadata};

/// A handle to a span, or a disabled span that does nothing.
///
/// Spans are made with [`span!`](crate::span!). Cloning a handle is cheap; the
/// subscriber is told to close the span when the last handle is dropped. A
/// disabled span (its level was filtered out, or no subscriber wanted it) costs
/// nothing to keep, enter or drop.
#[derive(Clone, Default)]
pub struct Span {
    inner: Option<Arc<Inner>>,
}

struct Inner {
    metadata: Metadata,
    /// The span's id and the subscriber that holds it; `None` for a span that only
    /// the bridge to the `log` facade wants.
    held: Option<(Id, Holder)>,
    /// Whether entering and leaving the span is reported to the `log` facade.
    #[cfg(feature = "log")]
    logged: bool,
}

impl Drop for Inner {
    fn drop(&mut self) {
        if let Some((id, holder)) = &self.held {
            holder.get().subscriber().close_span(id);
        }
    }
}

thread_local! {
    /// The spans this thread is in, innermost last.
    static ENTERED: RefCell<Vec<Span>> = const { RefCell::new(Vec::new()) };
}

impl Span {
    /// A disabled span.
    #[inline]
    pub const fn none() -> Span {
        Span { inner: None }
    }

    /// Creates a span, once `span!` knows it is enabled: in `dispatch`'s
    /// subscriber when there is one, and reported to the `log` facade when
    /// `logged`. `parent` is `None` for the current span and `Some(id)` for an
    /// explicit parent (`Some(None)` for a root).
    pub(crate) fn new_enabled(
        dispatch: Option<Holder>,
        metadata: Metadata,
        parent: Option<Option<Id>>,
        values: &[&dyn Value],
        logged: bool,
    ) -> Span {
        let held = dispatch.map(|holder| {
            let dispatch = holder.get();
            let parent = match parent {
                Some(explicit) => Parent::Explicit(explicit),
                None => Parent::Current(current_id_in(dispatch)),
            };
            let values = ValueSet::new(metadata.fields(), 0, values);
            let id = dispatch.subscriber().new_span(&Attributes::new(&metadata, values, parent));
            (id, holder)
        });
        if held.is_none() && !logged {
            return Span::none();
        }
        #[cfg(not(feature = "log"))]
        let inner = Inner { metadata, held };
        #[cfg(feature = "log")]
        let inner = Inner { metadata, held, logged };
        Span { inner: Some(Arc::new(inner)) }
    }

    /// The innermost span that the current thread has entered, or a disabled span.
    pub fn current() -> Span {
        ENTERED
            .try_with(|entered| entered.borrow().last().cloned())
            .ok()
            .flatten()
            .unwrap_or_default()
    }

    /// Whether this span is disabled: it records nothing and entering it does nothing.
    #[inline]
    pub fn is_disabled(&self) -> bool {
        self.inner.is_none()
    }

    /// Same as [`is_disabled`](Span::is_disabled).
    #[deprecated(since = "0.1.1", note = "use `is_disabled`")]
    pub fn is_none(&self) -> bool {
        self.inner.is_none()
    }

    /// The span's id, or `None` when disabled (or wanted only by the bridge to the
    /// `log` facade).
    pub fn id(&self) -> Option<Id> {
        self.held().map(|(id, _)| *id)
    }

    /// The span's metadata, or `None` when disabled.
    pub fn metadata(&self) -> Option<&Metadata> {
        self.inner.as_ref().map(|inner| &inner.metadata)
    }

    /// The subscriber that holds the span, or `None` when disabled (or wanted only
    /// by the bridge to the `log` facade).
    pub fn dispatch(&self) -> Option<&Dispatch> {
        self.held().map(|(_, holder)| holder.get())
    }

    fn held(&self) -> Option<&(Id, Holder)> {
        self.inner.as_ref()?.held.as_ref()
    }

    /// Enters the span on the current thread until the returned guard is dropped.
    ///
    /// ```
    /// let span = vesk::span!(vesk::Level::INFO, "work");
    /// let _entered = span.enter();
    /// vesk::event!(vesk::Level::INFO, "inside work");
    /// ```
    #[inline]
    pub fn enter(&self) -> Entered<'_> {
        self.do_enter();
        Entered { span: self, _not_send: PhantomData }
    }

    /// Enters the span and keeps it entered until the returned guard is dropped;
    /// the guard owns the span.
    pub fn entered(self) -> EnteredSpan {
        self.do_enter();
        EnteredSpan { span: self, _not_send: PhantomData }
    }

    /// Runs `f` inside the span.
    pub fn in_scope<R>(&self, f: impl FnOnce() -> R) -> R {
        let _entered = self.enter();
        f()
    }

    /// Records `value` as the field called `field`, which must have been declared
    /// when the span was made (usually as [`field::Empty`](crate::field::Empty)).
    /// Undeclared fields and disabled spans ignore the call.
    pub fn record<V: Value>(&self, field: &str, value: V) -> &Span {
        if let Some(Inner { metadata, held: Some((id, holder)), .. }) = self.inner.as_deref() {
            if let Some(index) = metadata.field_index(field) {
                let values: [&dyn Value; 1] = [&value];
                let set = ValueSet::new(metadata.fields(), index, &values);
                holder.get().subscriber().record(id, &set);
            }
        }
        self
    }

    /// Marks this span as caused by `cause` (a span, an id, or an optional id),
    /// without making `cause` its parent. A disabled span or cause is ignored.
    pub fn follows_from(&self, cause: impl Into<Option<Id>>) -> &Span {
        if let (Some((id, holder)), Some(cause)) = (self.held(), cause.into()) {
            holder.get().subscriber().record_follows_from(id, &cause);
        }
        self
    }

    // Entering and exiting a disabled span must stay a branch at the call site;
    // the work for enabled spans lives in functions that are not inlined.
    #[inline]
    fn do_enter(&self) {
        if let Some(inner) = &self.inner {
            self.enter_enabled(inner);
        }
    }

    #[inline]
    fn do_exit(&self) {
        if let Some(inner) = &self.inner {
            self.exit_enabled(inner);
        }
    }

    #[inline(never)]
    fn enter_enabled(&self, inner: &Inner) {
        if let Some((id, holder)) = &inner.held {
            holder.get().subscriber().enter(id);
        }
        #[cfg(feature = "log")]
        if inner.logged {
            crate::log_bridge::enter(&inner.metadata);
        }
        // A thread that is shutting down has no stack left; entering still
        // reaches the subscriber.
        let _ = ENTERED.try_with(|entered| entered.borrow_mut().push(self.clone()));
    }

    #[inline(never)]
    fn exit_enabled(&self, inner: &Inner) {
        let popped = ENTERED
            .try_with(|entered| {
                let mut entered = entered.borrow_mut();
                // Guards are normally dropped in reverse order; search from the
                // top so that an out-of-order drop removes the right entry.
                let position = entered.iter().rposition(|span| {
                    span.inner.as_ref().is_some_and(|other| std::ptr::eq(&**other, inner))
                });
                position.map(|position| entered.remove(position))
            })
            .ok()
            .flatten();
        if let Some((id, holder)) = &inner.held {
            holder.get().subscriber().exit(id);
        }
        #[cfg(feature = "log")]
        if inner.logged {
            crate::log_bridge::exit(&inner.metadata);
        }
        drop(popped);
    }
}

/// The id of the innermost entered span of this thread that a subscriber holds,
/// if that subscriber is `dispatch`.
pub(crate) fn current_id_in(dispatch: &Dispatch) -> Option<Id> {
    ENTERED
        .try_with(|entered| {
            let entered = entered.borrow();
            let (id, holder) = entered.iter().rev().find_map(Span::held)?;
            holder.get().same_as(dispatch).then_some(*id)
        })
        .ok()
        .flatten()
}

/// Calls `f` with the metadata of each entered span of this thread that is
/// reported to the `log` facade, outermost first.
#[cfg(feature = "log")]
pub(crate) fn each_logged(mut f: impl FnMut(&Metadata)) {
    let _ = ENTERED.try_with(|entered| {
        // Cloned out, so that `f` may enter spans itself.
        let spans: Vec<Span> = entered.borrow().clone();
        for inner in spans.iter().filter_map(|span| span.inner.as_deref()) {
            if inner.logged {
                f(&inner.metadata);
            }
        }
    });
}

impl fmt::Debug for Span {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match &self.inner {
            Some(inner) => f
                .debug_struct("Span")
                .field("name", &inner.metadata.name())
                .field("level", &inner.metadata.level())
                .field("target", &inner.metadata.target())
                .field("id", &inner.held.as_ref().map(|(id, _)| id))
                .finish(),
            None => f.write_str("Span::none()"),
        }
    }
}

impl From<&Span> for Option<Id> {
    fn from(span: &Span) -> Option<Id> {
        span.id()
    }
}

impl From<Span> for Option<Id> {
    fn from(span: Span) -> Option<Id> {
        span.id()
    }
}

impl From<&Id> for Option<Id> {
    fn from(id: &Id) -> Option<Id> {
        Some(*id)
    }
}

/// Keeps a span entered until dropped; made by [`Span::enter`].
#[must_use = "the span is exited as soon as the guard is dropped"]
pub struct Entered<'a> {
    span: &'a Span,
    // The thread's stack of entered spans must be popped on the thread that pushed.
    _not_send: PhantomData<*mut ()>,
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
    span: Span,
    _not_send: PhantomData<*mut ()>,
}

impl EnteredSpan {
    /// The entered span.
    pub fn span(&self) -> &Span {
        &self.span
    }

    /// Exits the span and hands it back.
    pub fn exit(self) -> Span {
        // `Drop` exits; keep a handle so the span outlives the guard.
        let span = self.span.clone();
        drop(self);
        span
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
