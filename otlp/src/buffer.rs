//! Each thread's own small buffer of closed spans, so that threads closing spans at the
//! same time do not meet on the shared queue for every span.
//!
//! A thread puts a closed span into its buffer, under a lock that no other thread takes
//! except for a moment when it empties the buffer, and hands the buffer's spans to the
//! queue once a chunk has come together. The pipeline knows every buffer: the sender
//! empties them when a batch is due, flushes and shutdown before they count what to wait
//! for, and a thread that ends empties its own.

// Records stay boxed, as the queue keeps them: moving one copies a pointer.
#![allow(clippy::vec_box)]

use std::cell::RefCell;
use std::sync::{Arc, Mutex, MutexGuard, Weak};

use crossbeam_utils::CachePadded;

use crate::pipeline::Pipeline;
use crate::record::SpanRecord;

/// One thread's closed spans that have not joined the queue yet.
#[derive(Default)]
pub(crate) struct Buffer {
    /// On cache lines of its own: only its thread uses it, most of the time.
    held: CachePadded<Mutex<Held>>,
    /// Records of this thread that were sent, given back by the sender. Under a lock of
    /// their own, which the thread takes only when it has run out of records, so that the
    /// sender never waits for a thread that is busy closing spans.
    returned: CachePadded<Mutex<Vec<Box<SpanRecord>>>>,
    /// Whether the thread has closed spans since the sender last looked, so that the
    /// records given back to a thread that has gone idle can be freed.
    pub(crate) active: std::sync::atomic::AtomicBool,
}

#[derive(Default)]
pub(crate) struct Held {
    /// Closed spans, oldest first.
    pub spans: Vec<Box<SpanRecord>>,
}

impl Buffer {
    pub(crate) fn lock(&self) -> MutexGuard<'_, Held> {
        // A push or a move of spans leaves the vectors whole even if a panic cut in.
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

/// Runs `f` with this thread's buffer for `pipeline` and its records to refill, making and
/// registering the buffer on first use. `None` when the thread has no buffers any more (its
/// thread-locals are being destroyed) or one is in use further up this thread's stack.
pub(crate) fn with_buffer<R>(
    pipeline: &Arc<Pipeline>,
    f: impl FnOnce(&Buffer, &mut Vec<Box<SpanRecord>>) -> R,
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
                    let buffer = Arc::new(Buffer::default());
                    pipeline.register(buffer.clone());
                    entries.push(Entry {
                        pipeline: Arc::downgrade(pipeline),
                        buffer,
                        free: Vec::new(),
                    });
                    entries.len() - 1
                }
            };
            let entry = &mut entries[index];
            Some(f(&entry.buffer, &mut entry.free))
        })
        .ok()
        .flatten()
}
