//! Spans that no output records: a box holding the span's trace context, which its thread
//! keeps for the next such span, so that making one allocates nothing once warm.

use std::cell::{Cell, RefCell};
use std::sync::{Arc, OnceLock};

use crate::dispatch::Holder;
use crate::store::record::{Light, Record};

/// The box of a span without a record: `None` while it waits for reuse.
pub(super) struct Slot(pub(super) Option<Unrecorded>);

/// A span without a record, and the record made for it once a handle of it is shared or
/// its id is asked for.
pub(super) struct Unrecorded {
    pub(super) holder: Holder,
    pub(super) light: Light,
    pub(super) shared: OnceLock<Arc<Record>>,
}

impl Unrecorded {
    /// The record of the span, made when first asked for.
    pub(super) fn shared(&self) -> &Arc<Record> {
        self.shared.get_or_init(|| self.promote().unwrap_or_else(|| Arc::new(Record::blank())))
    }

    /// A record of the span from its store: the one made before while that is open.
    pub(super) fn promote(&self) -> Option<Arc<Record>> {
        Some(self.holder.get().store()?.core().promote(&self.holder, &self.light))
    }
}

thread_local! {
    /// The box of the span without a record closed last, which the next one takes, and
    /// that of the entry of one left last: a span made, entered, left and closed in turn
    /// touches nothing else.
    pub(super) static SPARE: Cell<Option<Box<Slot>>> = const { Cell::new(None) };
    pub(super) static SPARE_ENTRY: Cell<Option<Box<Slot>>> = const { Cell::new(None) };
    // The boxes themselves are what is kept: their memory is reused.
    #[allow(clippy::vec_box)]
    static SPARES: RefCell<Vec<Box<Slot>>> = const { RefCell::new(Vec::new()) };
}

/// The most boxes a thread keeps beside `SPARE`.
const SPARES_KEPT: usize = 64;

pub(super) type Spare = std::thread::LocalKey<Cell<Option<Box<Slot>>>>;

/// An empty box for a span without a record, or for its entry on the stack (`spare`).
#[inline]
pub(super) fn take_slot(spare: &'static Spare) -> Box<Slot> {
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
pub(super) fn keep_slot(spare: &'static Spare, mut slot: Box<Slot>) {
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
