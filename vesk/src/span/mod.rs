//! Spans: periods of time that code enters and leaves.
//!
//! - this file: the handle, [`Span`], and what it does;
//! - `new.rs`: making a span once its call site knows it is enabled;
//! - `entered.rs`: the thread's stack of entered spans, which gives new spans and events
//!   their parent, and [`Span::current`];
//! - `unrecorded.rs`: spans that no output records, which keep only their trace context;
//! - `close.rs`: telling the store or subscriber that a span closed;
//! - `guard.rs`: the guards that keep a span entered.

mod close;
mod entered;
mod guard;
mod new;
mod unrecorded;

use std::fmt;
use std::marker::PhantomData;
use std::sync::{Arc, OnceLock};

use crate::dispatch::{Dispatch, Holder};
use crate::field::{Value, ValueSet};
use crate::store::context::SpanContext;
use crate::store::pool;
use crate::store::record::{Light, Record, Via};
use crate::{Id, Metadata};
use entered::{enter_enabled, enter_unrecorded, exit_enabled, exit_unrecorded};
use unrecorded::{keep_slot, take_slot, Slot, Unrecorded, SPARE};

pub(crate) use close::close_record;
#[cfg(feature = "log")]
pub(crate) use entered::each_logged;
pub(crate) use entered::{current_id_in, current_record};
pub use guard::{Entered, EnteredSpan};
pub(crate) use new::in_global_store;

/// A handle to a span, or a disabled span that does nothing.
///
/// Spans are made with [`span!`](crate::span!). Cloning a handle is cheap; the
/// subscriber is told to close the span when the last handle is dropped. A
/// disabled span (its level was filtered out, or no subscriber wanted it) costs
/// nothing to keep, enter or drop.
///
/// An enabled span's handle holds its record: metadata, trace context, fields and
/// timings, which every output reads. A span that nobody else holds when it closes
/// hands its record back to its thread for the next span, so that making spans
/// allocates nothing once a thread is warm.
///
/// A span that no output records, because its trace is not sampled and no output that
/// sees every span wants it, has no record: its handle keeps only its trace context, which
/// its children and the requests it makes carry on. Such a span has no
/// [`metadata`](Span::metadata).
#[derive(Default)]
pub struct Span {
    inner: Inner,
}

#[derive(Default)]
enum Inner {
    #[default]
    Disabled,
    Record(Arc<Record>),
    /// Boxed, so that every handle stays small; the boxes are reused by their thread.
    Unrecorded(Box<Slot>),
}

impl Drop for Span {
    #[inline]
    fn drop(&mut self) {
        // A disabled span: one comparison, nothing written.
        if let Inner::Disabled = self.inner {
            return;
        }
        match std::mem::take(&mut self.inner) {
            Inner::Disabled => {}
            Inner::Record(mut record) => {
                // Nobody else holds the span: close it here and keep the record for reuse.
                if let Some(unique) = Arc::get_mut(&mut record) {
                    close_record(unique);
                    unique.reset();
                } else {
                    return;
                }
                pool::keep(record);
            }
            Inner::Unrecorded(slot) => keep_slot(&SPARE, slot),
        }
    }
}

impl Clone for Span {
    fn clone(&self) -> Span {
        match &self.inner {
            Inner::Disabled => Span::none(),
            Inner::Record(record) => Span::from_record(record.clone()),
            // Handles of one span share its record: made now, for both.
            Inner::Unrecorded(slot) => match &slot.0 {
                Some(unrecorded) => Span::from_record(unrecorded.shared().clone()),
                None => Span::none(),
            },
        }
    }
}

impl Span {
    /// A disabled span.
    #[inline]
    pub const fn none() -> Span {
        Span { inner: Inner::Disabled }
    }

    pub(crate) fn from_record(record: Arc<Record>) -> Span {
        Span { inner: Inner::Record(record) }
    }

    /// A span that no output records, of a store reached through `holder`.
    #[inline]
    pub(crate) fn unrecorded(holder: Holder, light: Light) -> Span {
        let mut slot = take_slot(&SPARE);
        slot.0 = Some(Unrecorded { holder, light, shared: OnceLock::new() });
        Span { inner: Inner::Unrecorded(slot) }
    }

    /// The span without a record that this handle holds, if it is one.
    #[inline]
    fn unrecorded_of(&self) -> Option<&Unrecorded> {
        match &self.inner {
            Inner::Unrecorded(slot) => slot.0.as_ref(),
            _ => None,
        }
    }

    /// The record, taken out of the handle; made for a span that has none.
    pub(crate) fn into_record(mut self) -> Option<Arc<Record>> {
        match std::mem::take(&mut self.inner) {
            Inner::Disabled => None,
            Inner::Record(record) => Some(record),
            Inner::Unrecorded(slot) => {
                let record = slot.0.as_ref().map(|unrecorded| unrecorded.shared().clone());
                keep_slot(&SPARE, slot);
                record
            }
        }
    }

    /// The span's record, if it has one.
    #[inline]
    fn record_of(&self) -> Option<&Arc<Record>> {
        match &self.inner {
            Inner::Record(record) => Some(record),
            _ => None,
        }
    }

    /// Whether this span is disabled: it records nothing and entering it does nothing.
    #[inline]
    pub fn is_disabled(&self) -> bool {
        matches!(self.inner, Inner::Disabled)
    }

    /// Same as [`is_disabled`](Span::is_disabled).
    #[deprecated(since = "0.1.1", note = "use `is_disabled`")]
    pub fn is_none(&self) -> bool {
        self.is_disabled()
    }

    /// The span's id, or `None` when disabled (or wanted only by the bridge to the
    /// `log` facade).
    pub fn id(&self) -> Option<Id> {
        let record = match &self.inner {
            Inner::Disabled => return None,
            Inner::Record(record) => record,
            // Its id finds a record of it while a handle that asked for it is open.
            Inner::Unrecorded(slot) => slot.0.as_ref()?.shared(),
        };
        match &record.via {
            Via::Subscriber(id, _) => Some(*id),
            Via::Store(holder) => Some(holder.get().store()?.core().id_of(record, Some(record))),
            Via::Log => None,
        }
    }

    /// The span's trace context (trace id, span id, sampled flag), the same that every
    /// output shows, or `None` when disabled.
    pub fn context(&self) -> Option<SpanContext> {
        match &self.inner {
            Inner::Disabled => None,
            Inner::Record(record) => Some(record.context),
            Inner::Unrecorded(_) => self.unrecorded_of().map(|unrecorded| unrecorded.light.context),
        }
    }

    /// The trace state (a W3C `tracestate` value) that a remote parent of its trace
    /// brought, if any: what [`propagation::inject`](crate::propagation::inject) passes on.
    pub fn trace_state(&self) -> Option<&str> {
        match &self.inner {
            Inner::Disabled => None,
            Inner::Record(record) => record.trace_state.as_deref(),
            Inner::Unrecorded(_) => self.unrecorded_of()?.light.trace_state.as_deref(),
        }
    }

    /// The span's metadata, or `None` when disabled or when no output records the span
    /// (its trace is not sampled, and no output that sees every span wants it).
    pub fn metadata(&self) -> Option<&Metadata> {
        self.record_of().filter(|record| !record.unrecorded).map(|record| &record.metadata)
    }

    /// The subscriber that holds the span, or `None` when disabled (or wanted only
    /// by the bridge to the `log` facade).
    pub fn dispatch(&self) -> Option<&Dispatch> {
        match &self.inner {
            Inner::Disabled => None,
            Inner::Record(record) => record.dispatch(),
            Inner::Unrecorded(_) => self.unrecorded_of().map(|unrecorded| unrecorded.holder.get()),
        }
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
        // A span without a record has no output to tell.
        if let Some(record) = self.record_of() {
            if let Some(index) = record.metadata.field_index(field) {
                let values: [&dyn Value; 1] = [&value];
                let set = ValueSet::new(record.metadata.fields(), index, &values);
                match &record.via {
                    Via::Store(holder) => {
                        if let Some(store) = holder.get().store() {
                            store.core().record(record, &set);
                        }
                    }
                    Via::Subscriber(id, holder) => {
                        holder.get().subscriber().record(id, &set);
                        record.lock().fields.record(&set);
                    }
                    Via::Log => record.lock().fields.record(&set),
                }
            }
        }
        self
    }

    /// Marks this span as caused by `cause` (a span, an id, or an optional id),
    /// without making `cause` its parent. A disabled span or cause is ignored.
    pub fn follows_from(&self, cause: impl Into<Option<Id>>) -> &Span {
        let (Some(record), Some(cause)) = (self.record_of(), cause.into()) else { return self };
        match &record.via {
            Via::Store(holder) => {
                if let Some(store) = holder.get().store() {
                    if let Some(found) = store.core().find(cause) {
                        store.core().follows_from(record, &found);
                    }
                }
            }
            Via::Subscriber(id, holder) => {
                holder.get().subscriber().record_follows_from(id, &cause)
            }
            Via::Log => {}
        }
        self
    }

    // Entering and exiting a disabled span must stay a branch at the call site;
    // the work for enabled spans lives in functions that are not inlined.
    #[inline]
    fn do_enter(&self) {
        match &self.inner {
            Inner::Disabled => {}
            Inner::Record(record) => enter_enabled(record),
            Inner::Unrecorded(slot) => {
                if let Some(unrecorded) = &slot.0 {
                    enter_unrecorded(unrecorded);
                }
            }
        }
    }

    #[inline]
    fn do_exit(&self) {
        match &self.inner {
            Inner::Disabled => {}
            Inner::Record(record) => exit_enabled(record),
            Inner::Unrecorded(slot) => {
                if let Some(unrecorded) = &slot.0 {
                    exit_unrecorded(unrecorded);
                }
            }
        }
    }
}

impl fmt::Debug for Span {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match (&self.inner, self.metadata()) {
            (Inner::Disabled, _) => f.write_str("Span::none()"),
            (_, Some(metadata)) => f
                .debug_struct("Span")
                .field("name", &metadata.name())
                .field("level", &metadata.level())
                .field("target", &metadata.target())
                .field("id", &self.id())
                .finish(),
            (_, None) => f.debug_struct("Span").field("context", &self.context()).finish(),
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
