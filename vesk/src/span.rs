//! Spans: periods of time that code enters and leaves, and the thread's stack of
//! entered spans that gives new spans and events their parent.

use std::cell::{Cell, RefCell};
use std::fmt;
use std::marker::PhantomData;
use std::sync::{Arc, OnceLock};

use crate::__private::Site;
use crate::dispatch::{Dispatch, Holder};
use crate::field::{Value, ValueSet};
use crate::parent::ExplicitParent;
use crate::store::context::SpanContext;
use crate::store::pool;
use crate::store::record::{Light, Lineage, ParentSpan, Record, Via};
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

/// The box of a span without a record: `None` while it waits for reuse.
struct Slot(Option<Unrecorded>);

/// A span without a record, and the record made for it once a handle of it is shared or
/// its id is asked for.
struct Unrecorded {
    holder: Holder,
    light: Light,
    shared: OnceLock<Arc<Record>>,
}

/// A span on a thread's stack of entered spans. A span without a record is copied into a
/// box of its own (its `shared` is never set), so that entries stay small.
enum Entry {
    Record(Arc<Record>),
    Unrecorded(Box<Slot>),
}

impl Entry {
    /// The span without a record, if it is one.
    #[inline]
    fn unrecorded(&self) -> Option<&Unrecorded> {
        match self {
            Entry::Record(_) => None,
            Entry::Unrecorded(slot) => slot.0.as_ref(),
        }
    }

    /// The subscriber that holds the span, if any.
    #[inline]
    fn dispatch(&self) -> Option<&Dispatch> {
        match self {
            Entry::Record(record) => record.dispatch(),
            Entry::Unrecorded(slot) => slot.0.as_ref().map(|unrecorded| unrecorded.holder.get()),
        }
    }

    /// Where a span made inside this one hangs.
    #[inline]
    fn lineage(&self) -> Lineage {
        match self {
            Entry::Record(record) => Lineage::local(Some(record.clone()), false),
            Entry::Unrecorded(slot) => match &slot.0 {
                Some(unrecorded) => Lineage {
                    parent: ParentSpan::Unrecorded(unrecorded.light.clone()),
                    explicit: false,
                },
                None => Lineage::local(None, false),
            },
        }
    }

    /// The record of the span, or of its nearest ancestor that has one.
    fn record(&self) -> Option<Arc<Record>> {
        match self {
            Entry::Record(record) => Some(record.clone()),
            Entry::Unrecorded(slot) => {
                slot.0.as_ref()?.light.up.as_ref().and_then(std::sync::Weak::upgrade)
            }
        }
    }
}

/// Lets go of an entry taken off the stack: the box of a span without a record is kept for
/// reuse.
#[inline]
fn release(entry: Entry) {
    match entry {
        Entry::Record(record) => drop(record),
        Entry::Unrecorded(slot) => keep_slot(&SPARE_ENTRY, slot),
    }
}

thread_local! {
    /// The spans this thread is in, innermost last.
    static ENTERED: RefCell<Vec<Entry>> = const { RefCell::new(Vec::new()) };
    /// The box of the span without a record closed last, which the next one takes, and
    /// that of the entry of one left last: a span made, entered, left and closed in turn
    /// touches nothing else.
    static SPARE: Cell<Option<Box<Slot>>> = const { Cell::new(None) };
    static SPARE_ENTRY: Cell<Option<Box<Slot>>> = const { Cell::new(None) };
    // The boxes themselves are what is kept: their memory is reused.
    #[allow(clippy::vec_box)]
    static SPARES: RefCell<Vec<Box<Slot>>> = const { RefCell::new(Vec::new()) };
}

/// The most boxes a thread keeps beside `SPARE`.
const SPARES_KEPT: usize = 64;

type Spare = std::thread::LocalKey<Cell<Option<Box<Slot>>>>;

/// An empty box for a span without a record, or for its entry on the stack (`spare`).
#[inline]
fn take_slot(spare: &'static Spare) -> Box<Slot> {
    match spare.try_with(Cell::take) {
        Ok(Some(slot)) => slot,
        _ => take_spare(),
    }
}

fn take_spare() -> Box<Slot> {
    SPARES
        .try_with(|spares| spares.try_borrow_mut().ok().and_then(|mut spares| spares.pop()))
        .ok()
        .flatten()
        .unwrap_or_else(|| Box::new(Slot(None)))
}

/// Empties the box of a closed span without a record, or of its entry (`spare`), and keeps
/// it for the next one.
#[inline]
fn keep_slot(spare: &'static Spare, mut slot: Box<Slot>) {
    slot.0 = None;
    if let Ok(Some(earlier)) = spare.try_with(|spare| spare.replace(Some(slot))) {
        keep_spare(earlier);
    }
}

fn keep_spare(slot: Box<Slot>) {
    let _ = SPARES.try_with(|spares| {
        if let Ok(mut spares) = spares.try_borrow_mut() {
            if spares.len() < SPARES_KEPT {
                spares.push(slot);
            }
        }
    });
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

impl Unrecorded {
    /// The record of the span, made when first asked for.
    fn shared(&self) -> &Arc<Record> {
        self.shared.get_or_init(|| match self.holder.get().store() {
            Some(store) => store.core().promote(&self.holder, &self.light),
            None => Arc::new(Record::blank()),
        })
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
                    None => current_lineage(|_| true),
                    Some(explicit) => Lineage::explicit(explicit, |_| None),
                };
                Span::from_record(plain_record(metadata, lineage, &set, Via::Log, logged))
            }
            None => Span::none(),
        }
    }

    /// The innermost span that the current thread has entered, or a disabled span.
    pub fn current() -> Span {
        let mut replaced = None;
        let current = ENTERED
            .try_with(|entered| {
                let mut entered = entered.borrow_mut();
                let top = entered.last_mut()?;
                if let Some(unrecorded) = top.unrecorded() {
                    // The stack and the new handle share a record of the span from now on.
                    let holder = &unrecorded.holder;
                    let record = holder.get().store()?.core().promote(holder, &unrecorded.light);
                    replaced = Some(std::mem::replace(top, Entry::Record(record)));
                }
                match top {
                    Entry::Record(record) => Some(Span::from_record(record.clone())),
                    Entry::Unrecorded(..) => None,
                }
            })
            .ok()
            .flatten()
            .unwrap_or_default();
        // Let go of once the stack is free again: it may hold the last handle of a subscriber.
        if let Some(entry) = replaced {
            release(entry);
        }
        current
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
    let lineage = lineage_in(core);
    let set = ValueSet::new(site.fields, 0, values);
    core.new_span(key, Holder::Global(global), Described::Site(site), lineage, &set, false)
}

/// Where a span of the store `core` made now hangs: inside the innermost entered span of
/// this thread that the store holds, most often the top of the stack.
#[inline]
fn lineage_in(core: &Core) -> Lineage {
    let held_by = |entry: &Entry| {
        let holder = match entry {
            Entry::Record(record) => match &record.via {
                Via::Store(holder) => holder,
                _ => return false,
            },
            Entry::Unrecorded(slot) => match &slot.0 {
                Some(unrecorded) => &unrecorded.holder,
                None => return false,
            },
        };
        holder.get().store().is_some_and(|store| std::ptr::eq(&**store.core(), core))
    };
    ENTERED
        .try_with(|entered| {
            let entered = entered.borrow();
            match entered.last() {
                Some(top) if held_by(top) => Some(top.lineage()),
                Some(_) => entered.iter().rev().find(|entry| held_by(entry)).map(Entry::lineage),
                None => None,
            }
        })
        .ok()
        .flatten()
        .unwrap_or_else(|| Lineage::local(None, false))
}

/// Where a new span of the store `core`, reached through `dispatch`, hangs.
fn store_lineage(core: &Core, dispatch: &Dispatch, parent: Option<ExplicitParent>) -> Lineage {
    match parent {
        None => current_lineage(|held| held.is_some_and(|d| d.same_as(dispatch))),
        Some(explicit) => Lineage::explicit(explicit, |id| core.find(id)),
    }
}

/// A record for a span of a subscriber of the trait, or of the `log` facade alone.
fn plain_record(
    metadata: &Metadata,
    lineage: Lineage,
    values: &ValueSet<'_>,
    via: Via,
    logged: bool,
) -> Arc<Record> {
    let mut handle = pool::take();
    if let Some(record) = Arc::get_mut(&mut handle) {
        let context = lineage.context(&Sampler::default());
        // The parent's record is not needed here.
        drop(record.begin(*metadata, context, lineage));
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
    let current = current_record(|held| held.is_some_and(|d| d.same_as(dispatch)));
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
    Span::from_record(plain_record(metadata, lineage, values, Via::Subscriber(id, holder), logged))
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
    let _ = ENTERED.try_with(|entered| entered.borrow_mut().push(Entry::Record(record.clone())));
}

#[inline(never)]
fn enter_unrecorded(unrecorded: &Unrecorded) {
    let entry = match unrecorded.shared.get() {
        Some(record) => Entry::Record(record.clone()),
        None => {
            let mut slot = take_slot(&SPARE_ENTRY);
            let (holder, light) = (unrecorded.holder.clone(), unrecorded.light.clone());
            slot.0 = Some(Unrecorded { holder, light, shared: OnceLock::new() });
            Entry::Unrecorded(slot)
        }
    };
    let _ = ENTERED.try_with(|entered| entered.borrow_mut().push(entry));
}

#[inline(never)]
fn exit_unrecorded(unrecorded: &Unrecorded) {
    // The span's entry may have been given a record since it was entered.
    let context = unrecorded.light.context;
    let is_this = |entry: &Entry| match entry {
        Entry::Unrecorded(slot) => slot.0.as_ref().is_some_and(|u| u.light.context == context),
        Entry::Record(record) => record.unrecorded && record.context == context,
    };
    drop_entered(is_this);
}

/// Takes the innermost entry for which `is_this` holds off this thread's stack and lets go
/// of it, once the stack is free again: its record may close.
#[inline(always)]
fn drop_entered(is_this: impl Fn(&Entry) -> bool) {
    let taken = ENTERED.try_with(|entered| {
        let mut entered = entered.borrow_mut();
        // Guards are normally dropped in reverse order: the span is on top. Else
        // search from the top, so that an out-of-order drop removes the right entry.
        match entered.last() {
            Some(top) if is_this(top) => entered.pop(),
            _ => entered.iter().rposition(is_this).map(|position| entered.remove(position)),
        }
    });
    if let Ok(Some(entry)) = taken {
        release(entry);
    }
}

#[inline(never)]
fn exit_enabled(record: &Arc<Record>) {
    drop_entered(|entry| matches!(entry, Entry::Record(other) if Arc::ptr_eq(other, record)));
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
}

/// The innermost entered span of this thread whose subscriber `wanted` takes: its
/// record, or that of its nearest ancestor that has one.
pub(crate) fn current_record(wanted: impl Fn(Option<&Dispatch>) -> bool) -> Option<Arc<Record>> {
    ENTERED
        .try_with(|entered| {
            entered.borrow().iter().rev().find(|entry| wanted(entry.dispatch()))?.record()
        })
        .ok()
        .flatten()
}

/// Where a span made now inside the innermost entered span of this thread whose subscriber
/// `wanted` takes hangs.
fn current_lineage(wanted: impl Fn(Option<&Dispatch>) -> bool) -> Lineage {
    ENTERED
        .try_with(|entered| {
            entered.borrow().iter().rev().find(|entry| wanted(entry.dispatch())).map(Entry::lineage)
        })
        .ok()
        .flatten()
        .unwrap_or_else(|| Lineage::local(None, false))
}

/// The id of the innermost entered span of this thread that a subscriber of the trait
/// holds, if that subscriber is `dispatch`.
pub(crate) fn current_id_in(dispatch: &Dispatch) -> Option<Id> {
    ENTERED
        .try_with(|entered| {
            let entered = entered.borrow();
            let entry = entered.iter().rev().find(|entry| entry.dispatch().is_some())?;
            match entry {
                Entry::Record(record) => match &record.via {
                    Via::Subscriber(id, holder) if holder.get().same_as(dispatch) => Some(*id),
                    _ => None,
                },
                Entry::Unrecorded(_) => None,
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
        let spans: Vec<Arc<Record>> = entered
            .borrow()
            .iter()
            .filter_map(|entry| match entry {
                Entry::Record(record) => Some(record.clone()),
                Entry::Unrecorded(..) => None,
            })
            .collect();
        for record in spans.iter().filter(|record| record.logged) {
            f(record);
        }
    });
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
