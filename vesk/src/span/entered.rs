//! The thread's stack of entered spans, which gives new spans and events their parent.

use std::cell::RefCell;
use std::sync::{Arc, OnceLock};

use super::unrecorded::{keep_slot, take_slot, Slot, Unrecorded, SPARE_ENTRY};
use super::Span;
use crate::dispatch::Dispatch;
use crate::store::record::{Lineage, ParentSpan, Record, Via};
use crate::store::Core;
use crate::Id;

/// A span on a thread's stack of entered spans. A span without a record is copied into a
/// box of its own (its `shared` is never set), so that entries stay small.
pub(super) enum Entry {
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
}

impl Span {
    /// The innermost span that the current thread has entered, or a disabled span.
    pub fn current() -> Span {
        let mut replaced = None;
        let current = ENTERED
            .try_with(|entered| {
                let mut entered = entered.borrow_mut();
                let top = entered.last_mut()?;
                if let Some(unrecorded) = top.unrecorded() {
                    // The stack and the new handle share a record of the span from now on.
                    let record = unrecorded.promote()?;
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
}

/// Where a span of the store `core` made now hangs: inside the innermost entered span of
/// this thread that the store holds, most often the top of the stack.
#[inline]
pub(super) fn lineage_in(core: &Core) -> Lineage {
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

#[inline(never)]
pub(super) fn enter_enabled(record: &Arc<Record>) {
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
pub(super) fn enter_unrecorded(unrecorded: &Unrecorded) {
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
pub(super) fn exit_unrecorded(unrecorded: &Unrecorded) {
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
pub(super) fn exit_enabled(record: &Arc<Record>) {
    // A record made for a span without one leaves any entry of that span: a handle of
    // it may have been entered before the record was made.
    drop_entered(|entry| match entry {
        Entry::Record(other) => Arc::ptr_eq(other, record),
        Entry::Unrecorded(slot) => {
            record.unrecorded && slot.0.as_ref().is_some_and(|u| u.light.context == record.context)
        }
    });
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
pub(super) fn current_lineage(wanted: impl Fn(Option<&Dispatch>) -> bool) -> Lineage {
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
