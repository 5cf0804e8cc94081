//! Each thread's own small buffer of closed spans, so that threads closing spans at the
//! same time do not meet on the shared queue for every span.
//!
//! A thread puts a closed span into its buffer, a ring that it writes without a lock, and
//! hands the buffer's spans to the queue once a chunk has come together. Whoever takes
//! spans out of a ring (the thread itself, a chunk at a time; the sender when a batch is
//! due; flushes and shutdown before they count what to wait for) holds the ring's reading
//! end, under a lock that the writing thread never takes for a single span. The pipeline
//! knows every buffer, and a thread that ends empties its own.

// Records stay boxed, as the queue keeps them: moving one copies a pointer.
#![allow(clippy::vec_box)]

use std::cell::RefCell;
use std::sync::{Arc, Mutex, MutexGuard, Weak};

use crossbeam_utils::CachePadded;
use rtrb::{Consumer, Producer, RingBuffer};

use crate::pipeline::Pipeline;
use crate::record::SpanRecord;

/// One thread's closed spans that have not joined the queue yet, as the pipeline sees them.
pub(crate) struct Buffer {
    /// The ring's reading end. On cache lines of its own: the writing thread takes it once
    /// per chunk, the sender once per batch.
    held: CachePadded<Mutex<Consumer<Box<SpanRecord>>>>,
    /// Records of this thread that were sent, given back by the sender. Under a lock of
    /// their own, which the thread takes only when it has run out of records, so that the
    /// sender never waits for a thread that is busy closing spans.
    returned: CachePadded<Mutex<Vec<Box<SpanRecord>>>>,
    /// Whether the thread has closed spans since the sender last looked, so that the
    /// records given back to a thread that has gone idle can be freed.
    pub(crate) active: std::sync::atomic::AtomicBool,
}

/// The reading end of a thread's ring, held: its spans, oldest first.
pub(crate) type Held<'a> = MutexGuard<'a, Consumer<Box<SpanRecord>>>;

impl Buffer {
    pub(crate) fn lock(&self) -> Held<'_> {
        // Taking spans out leaves the ring whole even if a panic cut in.
        self.held.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    pub(crate) fn returned(&self) -> MutexGuard<'_, Vec<Box<SpanRecord>>> {
        self.returned.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }
}

/// This thread's buffer for one pipeline.
struct Entry {
    pipeline: Weak<Pipeline>,
    buffer: Arc<Buffer>,
    /// The ring's writing end, which only this thread uses.
    ring: Producer<Box<SpanRecord>>,
    /// Records this thread fills for its next spans, with their memory: its own, given
    /// back once sent, and those dropped from the full queue to make room for its spans.
    free: Vec<Box<SpanRecord>>,
}

impl Drop for Entry {
    /// The thread ends (or no longer needs the buffer): its spans join the queue now.
    fn drop(&mut self) {
        if let Some(pipeline) = self.pipeline.upgrade() {
            pipeline.retire(&self.buffer);
        }
    }
}

thread_local! {
    /// One entry per pipeline this thread has closed spans for; nearly always one.
    static BUFFERS: RefCell<Vec<Entry>> = const { RefCell::new(Vec::new()) };
}

/// What a thread closing a span works with: its buffer, the writing end of its ring, and
/// its records to refill.
pub(crate) struct Own<'a> {
    pub buffer: &'a Buffer,
    pub ring: &'a mut Producer<Box<SpanRecord>>,
    pub free: &'a mut Vec<Box<SpanRecord>>,
}

/// Runs `f` with this thread's buffer for `pipeline`, making and registering it (with a
/// ring of `chunk` spans) on first use. `None` when the thread has no buffers any more
/// (its thread-locals are being destroyed) or one is in use further up this thread's stack.
pub(crate) fn with_buffer<R>(
    pipeline: &Arc<Pipeline>,
    chunk: usize,
    f: impl FnOnce(Own<'_>) -> R,
) -> Option<R> {
    BUFFERS
        .try_with(|entries| {
            let mut entries = entries.try_borrow_mut().ok()?;
            let found =
                entries.iter().position(|entry| entry.pipeline.as_ptr() == Arc::as_ptr(pipeline));
            let index = match found {
                Some(index) => index,
                None => {
                    // Buffers of exporters that are gone are only left to drop.
                    entries.retain(|entry| entry.pipeline.strong_count() > 0);
                    let (ring, reader) = RingBuffer::new(chunk);
                    let buffer = Arc::new(Buffer {
                        held: CachePadded::new(Mutex::new(reader)),
                        returned: CachePadded::default(),
                        active: Default::default(),
                    });
                    pipeline.register(buffer.clone());
                    entries.push(Entry {
                        pipeline: Arc::downgrade(pipeline),
                        buffer,
                        ring,
                        free: Vec::new(),
                    });
                    entries.len() - 1
                }
            };
            let entry = &mut entries[index];
            Some(f(Own { buffer: &entry.buffer, ring: &mut entry.ring, free: &mut entry.free }))
        })
        .ok()
        .flatten()
}
