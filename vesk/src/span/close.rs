//! Closing a span: telling the store or the subscriber it was made for, once.

use crate::dispatch::{Dispatch, Holder};
use crate::store::record::{Record, Via};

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
