//! What the global subscriber wants, cached per target.
//!
//! `span!` and `event!` first compare their level with the global threshold. A
//! call site that passes looks up its target in a small table: the first time,
//! the global subscriber is asked for the most verbose level it wants for that
//! target ([`Subscriber::target_max_level`](crate::Subscriber::target_max_level)),
//! and the answer is kept, so a span that a filter directive turns off is then
//! rejected by one more comparison, without asking the subscriber again.
//!
//! The table is keyed by the target's address and length, so it is exact for
//! any target, constant or not, and for every level of it; two targets that
//! share a slot only cost each other a new question. It is emptied when the
//! global subscriber is set, when [`dispatch::refresh`](crate::dispatch::refresh)
//! is called and when a thread sets the first scoped default; while any thread
//! has a scoped default (whose wishes cannot be cached globally), nothing is
//! stored.

use std::cell::Cell;
use std::sync::atomic::{AtomicU64, AtomicUsize, Ordering};

use crate::dispatch;
use crate::{Level, LevelFilter};

const SLOTS: usize = 1024;

/// Each slot holds a target's key with the cached threshold plus one in its low
/// three bits, or zero.
static TABLE: [AtomicU64; SLOTS] = [const { AtomicU64::new(0) }; SLOTS];
/// Counts invalidations, so that an answer computed before one is not kept after it.
static GENERATION: AtomicU64 = AtomicU64::new(0);
/// How many threads are filling a slot.
static FILLING: AtomicUsize = AtomicUsize::new(0);

thread_local! {
    /// Whether this thread is filling a slot (and so asking the subscriber).
    static IN_FILL: Cell<bool> = const { Cell::new(false) };
}

const STATE_BITS: u64 = 0b111;

/// The key of `target`: its address above its length above three free bits, or
/// `None` when they do not fit in 64 bits (then nothing is cached for it).
#[inline(always)]
fn key(target: &str) -> Option<u64> {
    let address = target.as_ptr() as usize as u64;
    let len = target.len() as u64;
    if (address >> 48) | (len >> 13) != 0 {
        return None;
    }
    Some((address << 16) | (len << 3))
}

#[inline(always)]
fn slot(key: u64) -> &'static AtomicU64 {
    let hash = (key >> 3).wrapping_mul(0x9E37_79B9_7F4A_7C15) >> (64 - SLOTS.trailing_zeros());
    &TABLE[hash as usize]
}

/// Whether a span or event of `level` and `target` may be wanted: the global
/// level check, then the cached level of the target. The subscriber itself is
/// asked afterwards.
#[inline(always)]
pub(crate) fn enabled(level: Level, target: &'static str) -> bool {
    if !dispatch::level_enabled(level) {
        return false;
    }
    if let Some(key) = key(target) {
        let entry = slot(key).load(Ordering::Relaxed);
        if entry & !STATE_BITS == key {
            return u64::from(level.rank()) + 1 >= entry & STATE_BITS;
        }
        return fill_and_check(level, key, target);
    }
    true
}

#[inline(never)]
fn fill_and_check(level: Level, key: u64, target: &str) -> bool {
    match fill(slot(key), key, target) {
        Some(state) => u64::from(level.rank()) + 1 >= state,
        None => true,
    }
}

/// Asks the global subscriber about `target` and caches the answer in `slot`,
/// unless a scoped default is set somewhere or the table is invalidated
/// meanwhile. Returns the state it found.
fn fill(slot: &AtomicU64, key: u64, target: &str) -> Option<u64> {
    if dispatch::has_scoped() {
        return None;
    }
    // Counted before anything is read, so that an invalidation either waits for
    // this fill or happened before it and is seen by it.
    FILLING.fetch_add(1, Ordering::SeqCst);
    let was_filling = IN_FILL.try_with(|flag| flag.replace(true)).unwrap_or(true);
    let generation = GENERATION.load(Ordering::SeqCst);
    let state = if dispatch::has_scoped() {
        None
    } else {
        dispatch::global_target_max_level(target).map(cached)
    };
    if let Some(state) = state {
        slot.store(key | state, Ordering::SeqCst);
        // An invalidation that ran while the subscriber was asked may have seen the
        // slot before this store: take the entry back, unless someone replaced it.
        if GENERATION.load(Ordering::SeqCst) != generation || dispatch::has_scoped() {
            let _ = slot.compare_exchange(key | state, 0, Ordering::SeqCst, Ordering::Relaxed);
        }
    }
    let _ = IN_FILL.try_with(|flag| flag.set(was_filling));
    FILLING.fetch_sub(1, Ordering::SeqCst);
    state
}

/// The state that caches `level`: one more than its threshold.
const fn cached(level: LevelFilter) -> u64 {
    level.threshold() as u64 + 1
}

/// Empties the table. When it returns, no answer asked for before it is in the
/// table: fills that were under way have finished and taken back what they stored.
pub(crate) fn invalidate() {
    GENERATION.fetch_add(1, Ordering::SeqCst);
    for slot in &TABLE {
        slot.store(0, Ordering::SeqCst);
    }
    // A subscriber that invalidates from inside a fill waits only for the others.
    let own = usize::from(IN_FILL.try_with(Cell::get).unwrap_or(false));
    while FILLING.load(Ordering::SeqCst) > own {
        std::thread::yield_now();
    }
}
