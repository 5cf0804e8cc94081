//! Spans: periods of time that code enters and leaves, and the thread's stack of
//! entered spans that gives new spans and events their parent.

use std::cell::RefCell;
use std::fmt;
use std::marker::PhantomData;
use std::sync::Arc;

use crate::__private::Site;
use crate::dispatch::{Dispatch, Holder};
use crate::field::{Value, ValueSet};
use crate::parent::ExplicitParent;
use crate::store::context::SpanContext;
use crate::store::pool;
use crate::store::record::{Lineage, Record, Via};
use crate::store::{Core, Described, Sampler};
use crate::subscriber::{Attributes, Parent};
use crate::{Id, Metadata};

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
#[derive(Clone, Default)]
pub struct Span {
    inner: Option<Arc<Record>>,
}

thread_local! {
    /// The spans this thread is in, innermost last.
    static ENTERED: RefCell<Vec<Arc<Record>>> = const { RefCell::new(Vec::new()) };
}

impl Record {
    /// The subscriber that holds the span, if any.
    pub(crate) fn dispatch(&self) -> Option<&Dispatch> {
        match &self.via {
            Via::Store(holder) | Via::Subscriber(_, holder) => Some(holder.get()),
            Via::Log => None,
        }
    }
}

/// Tells whatever the span was made for that it closed, once.
pub(crate) fn close_record(record: &mut Record) {
    if record.closed {
        return;
    }
    // The global subscriber is held by a plain reference, which stays with the record
    // until it is reset.
    if let Via::Store(Holder::Global(global)) = record.via {
        if let Some(store) = global.store() {
            store.core().close(record);
        }
        record.closed = true;
        return;
    }
    match std::mem::replace(&mut record.via, Via::Log) {
        Via::Store(holder) => {
            if let Some(store) = holder.get().store() {
                store.core().close(record);
            }
        }
        Via::Subscriber(id, holder) => {
            record.closed = true;
            holder.get().subscriber().close_span(&id);
        }
        Via::Log => {}
    }
    record.closed = true;
}

impl Drop for Record {
    fn drop(&mut self) {
        close_record(self);
    }
}

impl Drop for Span {
    #[inline]
    fn drop(&mut self) {
        if let Some(mut record) = self.inner.take() {
            // Nobody else holds the span: close it here and keep the record for reuse.
            if let Some(unique) = Arc::get_mut(&mut record) {
                close_record(unique);
                unique.reset();
            } else {
                return;
            }
            pool::keep(record);
        }
    }
}

impl Span {
    /// A disabled span.
    #[inline]
    pub const fn none() -> Span {
        Span { inner: None }
    }

    pub(crate) fn from_record(record: Arc<Record>) -> Span {
        Span { inner: Some(record) }
    }

    /// The record, taken out of the handle.
    pub(crate) fn into_record(mut self) -> Option<Arc<Record>> {
        self.inner.take()
    }

    /// Creates a span, once `span!` knows it is enabled: in `dispatch`'s
    /// subscriber when there is one, and reported to the `log` facade when
    /// `logged`. `parent` is `None` for the current span.
    pub(crate) fn new_enabled(
        site: usize,
        dispatch: Option<Holder>,
        metadata: &Metadata,
        parent: Option<ExplicitParent>,
        values: &[&dyn Value],
        logged: bool,
    ) -> Span {
        let set = ValueSet::new(metadata.fields(), 0, values);
        match dispatch {
            Some(Holder::Global(global)) if global.store().is_some() => {
                let core: &Core = match global.store() {
                    Some(store) => store.core(),
                    None => return Span::none(),
                };
                let lineage = store_lineage(core, global, parent);
                let described = Described::Metadata(metadata);
                core.new_span(site, Holder::Global(global), described, lineage, &set, logged)
            }
            Some(Holder::Scoped(scoped)) if scoped.store().is_some() => {
                let core: Arc<Core> = match scoped.store() {
                    Some(store) => store.core().clone(),
                    None => return Span::none(),
                };
                let lineage = store_lineage(&core, &scoped, parent);
                let described = Described::Metadata(metadata);
                core.new_span(site, Holder::Scoped(scoped), described, lineage, &set, logged)
            }
            Some(holder) => subscriber_span(holder, metadata, parent, &set, logged),
            None if logged => {
                let lineage = match parent {
                    None => Lineage::local(current_record(|_| true), false),
                    Some(explicit) => Lineage::explicit(explicit, |_| None),
                };
                Span::from_record(plain_record(metadata, &lineage, &set, Via::Log, logged))
            }
            None => Span::none(),
        }
    }

    /// The innermost span that the current thread has entered, or a disabled span.
    pub fn current() -> Span {
        ENTERED
            .try_with(|entered| entered.borrow().last().cloned())
            .ok()
            .flatten()
            .map(Span::from_record)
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
        let record = self.inner.as_ref()?;
        match &record.via {
            Via::Subscriber(id, _) => Some(*id),
            Via::Store(holder) => Some(holder.get().store()?.core().id_of(record, Some(record))),
            Via::Log => None,
        }
    }

    /// The span's trace context (trace id, span id, sampled flag), the same that every
    /// output shows, or `None` when disabled.
    pub fn context(&self) -> Option<SpanContext> {
        self.inner.as_ref().map(|record| record.context)
    }

    /// The trace state (a W3C `tracestate` value) that a remote parent of its trace
    /// brought, if any: what [`propagation::inject`](crate::propagation::inject) passes on.
    pub fn trace_state(&self) -> Option<&str> {
        self.inner.as_ref()?.trace_state.as_deref()
    }

    /// The span's metadata, or `None` when disabled.
    pub fn metadata(&self) -> Option<&Metadata> {
        self.inner.as_ref().map(|record| &record.metadata)
    }

    /// The subscriber that holds the span, or `None` when disabled (or wanted only
    /// by the bridge to the `log` facade).
    pub fn dispatch(&self) -> Option<&Dispatch> {
        self.inner.as_ref()?.dispatch()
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
        if let Some(record) = &self.inner {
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
        let (Some(record), Some(cause)) = (&self.inner, cause.into()) else { return self };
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
        if let Some(record) = &self.inner {
            enter_enabled(record);
        }
    }

    #[inline]
    fn do_exit(&self) {
        if let Some(record) = &self.inner {
            exit_enabled(record);
        }
    }
}

/// Creates an enabled span of `site` inside the current span, in the store of the global
/// subscriber, when no thread has a scoped default and the `log` facade does not want it:
/// the common case.
#[inline(always)]
pub(crate) fn in_global_store(
    global: &'static Dispatch,
    key: usize,
    site: &Site,
    values: &[&dyn Value],
) -> Span {
    let Some(store) = global.store() else { return Span::none() };
    let core = store.core();
    let lineage = Lineage::local(current_in(core), false);
    let set = ValueSet::new(site.fields, 0, values);
    core.new_span(key, Holder::Global(global), Described::Site(site), lineage, &set, false)
}

/// The innermost entered span of this thread that the store `core` holds: most often the
/// top of the stack.
#[inline]
fn current_in(core: &Core) -> Option<Arc<Record>> {
    let held_by = |record: &Record| match &record.via {
        Via::Store(holder) => {
            holder.get().store().is_some_and(|store| std::ptr::eq(&**store.core(), core))
        }
        _ => false,
    };
    ENTERED
        .try_with(|entered| {
            let entered = entered.borrow();
            match entered.last() {
                Some(top) if held_by(top) => Some(top.clone()),
                Some(_) => entered.iter().rev().find(|record| held_by(record)).cloned(),
                None => None,
            }
        })
        .ok()
        .flatten()
}

/// Where a new span of the store `core`, reached through `dispatch`, hangs.
fn store_lineage(core: &Core, dispatch: &Dispatch, parent: Option<ExplicitParent>) -> Lineage {
    match parent {
        None => Lineage::local(
            current_record(|record| record.dispatch().is_some_and(|d| d.same_as(dispatch))),
            false,
        ),
        Some(explicit) => Lineage::explicit(explicit, |id| core.find(id)),
    }
}

/// A record for a span of a subscriber of the trait, or of the `log` facade alone.
fn plain_record(
    metadata: &Metadata,
    lineage: &Lineage,
    values: &ValueSet<'_>,
    via: Via,
    logged: bool,
) -> Arc<Record> {
    let mut handle = pool::take();
    if let Some(record) = Arc::get_mut(&mut handle) {
        record.begin(*metadata, lineage, &Sampler::default());
        record.via = via;
        #[cfg(feature = "log")]
        {
            record.logged = logged;
        }
        #[cfg(not(feature = "log"))]
        let _ = logged;
        // Only the bridge reads the fields of these spans.
        #[cfg(feature = "log")]
        if logged {
            record.state_mut().fields.record(values);
        }
        #[cfg(not(feature = "log"))]
        let _ = values;
    }
    handle
}

fn subscriber_span(
    holder: Holder,
    metadata: &Metadata,
    parent: Option<ExplicitParent>,
    values: &ValueSet<'_>,
    logged: bool,
) -> Span {
    let dispatch = holder.get();
    let current = current_record(|record| record.dispatch().is_some_and(|d| d.same_as(dispatch)));
    let parent_kind = match &parent {
        Some(ExplicitParent::Local(explicit)) => Parent::Explicit(*explicit),
        // The subscriber knows no span of another process.
        Some(ExplicitParent::Remote(..)) => Parent::Explicit(None),
        None => Parent::Current(current.as_ref().and_then(|record| match &record.via {
            Via::Subscriber(id, _) => Some(*id),
            _ => None,
        })),
    };
    let id = dispatch.subscriber().new_span(&Attributes::new(metadata, *values, parent_kind));
    // The trace context follows the current span, or a remote parent.
    let lineage = match parent {
        None => Lineage::local(current, false),
        Some(explicit) => Lineage::explicit(explicit, |_| None),
    };
    Span::from_record(plain_record(metadata, &lineage, values, Via::Subscriber(id, holder), logged))
}

#[inline(never)]
fn enter_enabled(record: &Arc<Record>) {
    match &record.via {
        // The store is asked only when one of its outputs wants to know.
        Via::Store(holder) if record.timings || record.enter_exit => {
            if let Some(store) = holder.get().store() {
                store.core().enter(record);
            }
        }
        Via::Store(_) | Via::Log => {}
        Via::Subscriber(id, holder) => holder.get().subscriber().enter(id),
    }
    #[cfg(feature = "log")]
    if record.logged {
        crate::log_bridge::enter(&record.metadata);
    }
    // A thread that is shutting down has no stack left; entering still
    // reaches the subscriber.
    let _ = ENTERED.try_with(|entered| entered.borrow_mut().push(record.clone()));
}

#[inline(never)]
fn exit_enabled(record: &Arc<Record>) {
    let popped = ENTERED
        .try_with(|entered| {
            let mut entered = entered.borrow_mut();
            // Guards are normally dropped in reverse order: the span is on top. Else
            // search from the top, so that an out-of-order drop removes the right entry.
            if entered.last().is_some_and(|top| Arc::ptr_eq(top, record)) {
                return entered.pop();
            }
            let position = entered.iter().rposition(|other| Arc::ptr_eq(other, record));
            position.map(|position| entered.remove(position))
        })
        .ok()
        .flatten();
    match &record.via {
        Via::Store(holder) if record.timings || record.enter_exit => {
            if let Some(store) = holder.get().store() {
                store.core().exit(record);
            }
        }
        Via::Store(_) | Via::Log => {}
        Via::Subscriber(id, holder) => holder.get().subscriber().exit(id),
    }
    #[cfg(feature = "log")]
    if record.logged {
        crate::log_bridge::exit(&record.metadata);
    }
    drop(popped);
}

/// The innermost entered span of this thread for which `wanted` holds.
pub(crate) fn current_record(wanted: impl Fn(&Record) -> bool) -> Option<Arc<Record>> {
    ENTERED
        .try_with(|entered| entered.borrow().iter().rev().find(|record| wanted(record)).cloned())
        .ok()
        .flatten()
}

/// The id of the innermost entered span of this thread that a subscriber of the trait
/// holds, if that subscriber is `dispatch`.
pub(crate) fn current_id_in(dispatch: &Dispatch) -> Option<Id> {
    ENTERED
        .try_with(|entered| {
            let entered = entered.borrow();
            let record = entered.iter().rev().find(|record| record.dispatch().is_some())?;
            match &record.via {
                Via::Subscriber(id, holder) if holder.get().same_as(dispatch) => Some(*id),
                _ => None,
            }
        })
        .ok()
        .flatten()
}

/// Calls `f` with each entered span of this thread that is reported to the `log`
/// facade, outermost first.
#[cfg(feature = "log")]
pub(crate) fn each_logged(mut f: impl FnMut(&Record)) {
    let _ = ENTERED.try_with(|entered| {
        // Cloned out, so that `f` may enter spans itself.
        let spans: Vec<Arc<Record>> = entered.borrow().clone();
        for record in spans.iter().filter(|record| record.logged) {
            f(record);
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
                .field("id", &self.id())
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
