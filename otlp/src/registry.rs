//! The open spans, by the vesk id the exporter gave them.
//!
//! A span is made on one thread and may be entered, recorded and closed on others, so the
//! store is shared; it is split into shards so that threads making spans at the same time
//! rarely meet on one lock. Each thread puts its new spans into a shard of its own choosing
//! and the id says which: `generation << 32 | index << SHARD_BITS | shard`. A slot's
//! generation changes whenever its span is removed, so a stale id finds nothing instead
//! of a newer span.

use std::cell::Cell;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Mutex, MutexGuard};

use crossbeam_utils::CachePadded;

use vesk::Id;

use crate::record::SpanRecord;

const SHARD_BITS: u32 = 5;
const SHARDS: usize = 1 << SHARD_BITS;
const MAX_INDEX: usize = (1 << (32 - SHARD_BITS)) - 1;

pub(crate) struct Registry {
    /// Each on cache lines of its own, so that threads working on neighbouring shards do
    /// not slow each other down.
    shards: Box<[CachePadded<Mutex<Shard>>]>,
}

#[derive(Default)]
struct Shard {
    slots: Vec<Slot>,
    free: Vec<u32>,
}

struct Slot {
    /// Never zero, so that an id is never zero.
    generation: u32,
    /// Boxed, so that moving a span between the store and the queue copies a pointer.
    span: Option<Box<SpanRecord>>,
}

/// The id of a span that could not be stored (a shard is full); it finds nothing.
const NOWHERE: u64 = (MAX_INDEX as u64 + 1) << SHARD_BITS;

thread_local! {
    static HOME_SHARD: Cell<usize> = const { Cell::new(usize::MAX) };
}

/// The shard this thread puts its new spans into; threads take shards in turn.
fn home_shard() -> usize {
    static NEXT: AtomicUsize = AtomicUsize::new(0);
    HOME_SHARD
        .try_with(|home| {
            if home.get() == usize::MAX {
                home.set(NEXT.fetch_add(1, Ordering::Relaxed) % SHARDS);
            }
            home.get()
        })
        .unwrap_or(0)
}

fn split(id: &Id) -> (usize, usize, u32) {
    let raw = id.to_u64();
    let low = raw as u32 as usize;
    (low & (SHARDS - 1), low >> SHARD_BITS, (raw >> 32) as u32)
}

impl Registry {
    pub(crate) fn new() -> Registry {
        Registry { shards: (0..SHARDS).map(|_| CachePadded::default()).collect() }
    }

    fn shard(&self, index: usize) -> MutexGuard<'_, Shard> {
        // A panic while a shard was locked leaves it consistent: every change is one
        // assignment or push.
        self.shards[index].lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Stores an open span; the id names it until [`remove`](Registry::remove).
    pub(crate) fn insert(&self, span: Box<SpanRecord>) -> Id {
        let shard_index = home_shard();
        let mut shard = self.shard(shard_index);
        let index = match shard.free.pop() {
            Some(index) => index as usize,
            None if shard.slots.len() <= MAX_INDEX => {
                shard.slots.push(Slot { generation: 1, span: None });
                shard.slots.len() - 1
            }
            None => return Id::from_u64(NOWHERE),
        };
        let slot = &mut shard.slots[index];
        slot.span = Some(span);
        let raw = (u64::from(slot.generation) << 32)
            | ((index as u64) << SHARD_BITS)
            | shard_index as u64;
        Id::from_u64(raw)
    }

    /// Runs `f` on the open span named `id`, if there is one.
    pub(crate) fn with<R>(&self, id: &Id, f: impl FnOnce(&mut SpanRecord) -> R) -> Option<R> {
        let (shard_index, index, generation) = split(id);
        let mut shard = self.shard(shard_index);
        let slot = shard.slots.get_mut(index).filter(|slot| slot.generation == generation)?;
        slot.span.as_deref_mut().map(f)
    }

    /// Takes the open span named `id` out of the store.
    pub(crate) fn remove(&self, id: &Id) -> Option<Box<SpanRecord>> {
        let (shard_index, index, generation) = split(id);
        let mut shard = self.shard(shard_index);
        let slot = shard.slots.get_mut(index).filter(|slot| slot.generation == generation)?;
        let span = slot.span.take()?;
        slot.generation = slot.generation.checked_add(1).unwrap_or(1);
        shard.free.push(index as u32);
        Some(span)
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::record::test_span as span;

    #[test]
    fn a_removed_span_is_gone_and_its_slot_gets_a_new_id() {
        let registry = Registry::new();
        let first = registry.insert(span(1));
        assert_eq!(registry.with(&first, |s| s.span_id), Some(1));
        assert_eq!(registry.remove(&first).map(|s| s.span_id), Some(1));
        assert!(registry.remove(&first).is_none());

        let second = registry.insert(span(2));
        assert_ne!(first, second, "the slot is reused under a new generation");
        assert!(registry.with(&first, |s| s.span_id).is_none(), "a stale id finds nothing");
        assert_eq!(registry.with(&second, |s| s.span_id), Some(2));
    }

    #[test]
    fn spans_from_many_threads_are_found_from_any_thread() {
        let registry = Registry::new();
        let ids: Vec<(Id, u64)> = std::thread::scope(|scope| {
            let handles: Vec<_> = (0..8u64)
                .map(|t| {
                    let registry = &registry;
                    scope.spawn(move || {
                        (0..100u64)
                            .map(|i| (registry.insert(span(t * 1000 + i)), t * 1000 + i))
                            .collect::<Vec<_>>()
                    })
                })
                .collect();
            handles.into_iter().flat_map(|h| h.join().unwrap()).collect()
        });
        let mut seen: Vec<u64> = ids.iter().map(|(id, _)| id.to_u64()).collect();
        seen.sort_unstable();
        seen.dedup();
        assert_eq!(seen.len(), 800, "ids are unique");
        for (id, span_id) in ids {
            assert_eq!(registry.remove(&id).map(|s| s.span_id), Some(span_id));
        }
    }

    #[test]
    fn ids_that_were_never_given_find_nothing() {
        let registry = Registry::new();
        for raw in [1, NOWHERE, u64::MAX, 5 << 32] {
            assert!(registry.with(&Id::from_u64(raw), |_| ()).is_none());
        }
    }
}
