//! Records are kept for reuse by the thread that closes them: a span that nobody else
//! holds when it closes goes back to its thread's pool, with the memory of its fields,
//! and the next span of that thread takes it instead of allocating.

use std::cell::{Cell, RefCell};
use std::sync::Arc;

use super::record::Record;

/// The most records a thread keeps; a thread that closes more spans than it makes (they
/// were made elsewhere) frees the rest.
const KEPT: usize = 64;

thread_local! {
    /// The record closed last, which the next span takes: a span made and closed in
    /// turn, the common case, touches nothing else.
    static LAST: Cell<Option<Arc<Record>>> = const { Cell::new(None) };
    static POOL: RefCell<Vec<Arc<Record>>> = const { RefCell::new(Vec::new()) };
}

/// A record that nobody else holds, blank or as the last span left it.
#[inline]
pub(crate) fn take() -> Arc<Record> {
    match LAST.try_with(Cell::take) {
        Ok(Some(record)) => record,
        _ => take_kept(),
    }
}

fn take_kept() -> Arc<Record> {
    POOL.try_with(|pool| pool.try_borrow_mut().ok().and_then(|mut pool| pool.pop()))
        .ok()
        .flatten()
        .unwrap_or_else(|| Arc::new(Record::blank()))
}

/// Keeps a closed record, reset and held by nobody else, for a later span of this thread.
#[inline]
pub(crate) fn keep(record: Arc<Record>) {
    // A thread whose pool is gone (it is ending) or full frees the record.
    if let Ok(Some(earlier)) = LAST.try_with(|last| last.replace(Some(record))) {
        keep_more(earlier);
    }
}

fn keep_more(record: Arc<Record>) {
    let _ = POOL.try_with(|pool| {
        if let Ok(mut pool) = pool.try_borrow_mut() {
            if pool.len() < KEPT {
                pool.push(record);
            }
        }
    });
}
