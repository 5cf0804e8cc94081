//! The bounded queue between instrumented threads and the background sender, and the
//! bookkeeping that flushes and shutdown wait on.
//!
//! A closed span first goes into its thread's own [`Buffer`], a ring that only that thread
//! writes, without a lock; a chunk of spans at a time joins the shared queue, so threads
//! meet on the queue's lock once per chunk, not once per span. When the queue is full,
//! the oldest spans are dropped and counted as the new ones come in. Only when a batch's
//! worth has come together and the sender is asleep does a hand-over wake it.
//!
//! Nothing stays in a buffer for long: the sender empties every buffer when a batch is
//! due (at least once per export interval), a flush or shutdown empties them before it
//! counts what to wait for, and a thread that ends hands its buffer over. A buffer is
//! emptied with its reading end held and the queue's lock taken inside it, so a span is
//! always in exactly one buffer or the queue, never in between where a flush could miss it.
//!
//! Spans leave the queue in the order they came, by being taken or dropped, so "the
//! spans queued before a flush" are those that have left plus those queued at that
//! moment; the flush is done once that many have left the queue and no batch that left
//! before the mark is still being sent.

use std::collections::VecDeque;
use std::sync::atomic::{AtomicBool, AtomicU64, Ordering};
use std::sync::{Arc, Condvar, Mutex, MutexGuard};
use std::time::{Duration, Instant};

use crossbeam_utils::CachePadded;

use crate::buffer::{with_buffer, Buffer, Held, Own};
use crate::record::SpanRecord;

/// The most spans a thread keeps before they join the queue.
const MAX_CHUNK: usize = 32;

/// What has become of the spans so far.
///
/// Every span the exporter finished is exactly one of: exported, dropped, failed, or
/// still pending. Besides, [`resent`](Stats::resent) counts the spans sent again after an
/// attempt that may have reached the backend.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq, Hash)]
pub struct Stats {
    /// Accepted by the backend.
    pub exported: u64,
    /// Dropped because the queue was full (the oldest go first), or because they closed
    /// after shutdown.
    pub dropped: u64,
    /// Sent but rejected, or given up on after retrying.
    pub failed: u64,
    /// Waiting to be sent (in the queue or still with the thread that closed them), or
    /// being sent.
    pub pending: u64,
    /// Sent again after a request that got no answer once it was sent (the connection
    /// broke, or the answer did not come in time): the backend may have received them
    /// before, and then holds them twice. Delivery is at least once.
    pub resent: u64,
}

impl Stats {
    /// The spans that have not reached the backend: dropped, failed and pending.
    pub fn undelivered(&self) -> u64 {
        self.dropped + self.failed + self.pending
    }
}

pub(crate) struct Pipeline {
    /// Every thread's buffer. Locked only to add or remove one, and to list them.
    buffers: Mutex<Vec<Arc<Buffer>>>,
    /// A thread hands its spans to the queue once it holds this many.
    chunk: usize,
    capacity: usize,
    batch_size: usize,
    /// Shutdown has begun: spans are refused. Read for every span, written once.
    closed: AtomicBool,
    /// Someone shut the exporter down and so has its counts.
    shut_down: AtomicBool,
    /// Spans refused because they closed after shutdown began.
    refused: CachePadded<AtomicU64>,
    state: CachePadded<Mutex<State>>,
    /// The sender waits here for work.
    work: Condvar,
    /// Flushes and shutdown wait here for the sender's progress.
    progress: Condvar,
}

/// What the threads, the sender, flushes and shutdown share.
struct State {
    /// Never longer than the capacity.
    queue: VecDeque<Box<SpanRecord>>,
    /// Spans taken by the sender so far.
    taken: u64,
    /// Spans that left the queue by being replaced with newer ones.
    evicted: u64,
    /// The batch being sent: how many spans had left the queue before it, and its length.
    in_flight: Option<(u64, usize)>,
    /// The highest mark a flush waits for.
    flush_mark: u64,
    /// When shutdown began, the time by which it must end.
    deadline: Option<Instant>,
    /// When the sender last moved the threads' spans to the queue.
    collected_at: Instant,
    /// The sender waits for work; a hand-over that fills a batch must wake it.
    sender_idle: bool,
    sender_done: bool,
    exported: u64,
    failed: u64,
    /// Spans of batches whose sending shutdown cut short: still pending, never to be sent.
    abandoned: u64,
    resent: u64,
}

impl State {
    /// How many spans have left the queue, taken or evicted.
    fn left(&self) -> u64 {
        self.taken + self.evicted
    }
}

/// What the sender should do next.
// The spans stay boxed as they were queued: taking them does not copy any record.
#[allow(clippy::vec_box)]
pub(crate) enum Next {
    /// Send this batch.
    Send(Vec<Box<SpanRecord>>),
    /// Nothing is left and the exporter is shutting down.
    Stop,
}

impl Pipeline {
    pub(crate) fn new(capacity: usize, batch_size: usize) -> Pipeline {
        Pipeline {
            buffers: Mutex::new(Vec::new()),
            // Small queues get small chunks, so that the spans eight threads hold back
            // are no more than the queue itself holds.
            chunk: (capacity / 8).clamp(1, MAX_CHUNK),
            capacity,
            batch_size,
            closed: AtomicBool::new(false),
            shut_down: AtomicBool::new(false),
            refused: CachePadded::default(),
            state: CachePadded::new(Mutex::new(State {
                queue: VecDeque::with_capacity(capacity),
                taken: 0,
                evicted: 0,
                in_flight: None,
                flush_mark: 0,
                deadline: None,
                collected_at: Instant::now(),
                sender_idle: false,
                sender_done: false,
                exported: 0,
                failed: 0,
                abandoned: 0,
                resent: 0,
            })),
            work: Condvar::new(),
            progress: Condvar::new(),
        }
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Every update of the state is complete before anything that could panic runs.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    // Each change of the list is one push or one removal.
    fn buffers(&self) -> MutexGuard<'_, Vec<Arc<Buffer>>> {
        self.buffers.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// A full batch is waiting, or the queue is full if it holds less than a batch.
    fn batch_ready(&self, state: &State) -> bool {
        state.queue.len() >= self.batch_size.min(self.capacity)
    }

    /// The most records a thread keeps for its next spans: as many as can be out at once
    /// (a full queue and a batch being sent), so that a thread making spans without pause
    /// allocates none once warm. A thread makes a record only when it has none to refill,
    /// so all threads together hold about what the queue needs.
    fn keep(&self) -> usize {
        self.capacity + self.batch_size
    }

    /// Queues a finished span, which `fill` writes into a record this thread made before
    /// (sent and given back, or dropped from the full queue) or a new one; never blocks
    /// on the sender, and takes no lock but once per chunk.
    pub(crate) fn push_with(self: &Arc<Self>, fill: impl FnOnce(&mut SpanRecord)) {
        let mut fill = Some(fill);
        with_buffer(self, self.chunk, |Own { buffer, ring, free }| {
            let Some(fill) = fill.take() else { return };
            if free.is_empty() {
                free.append(&mut buffer.returned());
            }
            let mut record = free.pop().unwrap_or_else(|| Box::new(SpanRecord::blank()));
            record.clear();
            record.home = buffer as *const Buffer as usize;
            fill(&mut record);
            // Shutdown empties every buffer after it closes: a span that gets in after that
            // stays pending in the buffer, counted, and one that sees it closed is refused.
            if self.is_closed() {
                free.push(record);
                return;
            }
            if !buffer.active.load(Ordering::Relaxed) {
                buffer.active.store(true, Ordering::Relaxed);
            }
            let over = match ring.push(record) {
                Ok(()) => None,
                // Not expected: the push that fills the ring hands it over. Should it be full
                // all the same, the span goes with the ones handed over.
                Err(rtrb::PushError::Full(record)) => Some(record),
            };
            if over.is_some() || ring.is_full() {
                let before = free.len();
                let mut held = buffer.lock();
                self.hand_over(&mut held, over, free);
                drop(held);
                free.truncate(before.max(self.keep()));
            }
        });
        // This thread has no buffer (its thread-locals are being destroyed): straight
        // into the queue.
        if let Some(fill) = fill.take() {
            if !self.is_closed() {
                let mut record = Box::new(SpanRecord::blank());
                fill(&mut record);
                self.queue(std::iter::once(record), &mut Vec::new());
            }
        }
    }

    /// Gives the records of a batch that was sent back to the threads that made them, for
    /// their next spans; those of threads that have ended are freed.
    // The spans stay boxed as they were queued.
    #[allow(clippy::vec_box)]
    pub(crate) fn give_back(&self, mut batch: Vec<Box<SpanRecord>>) {
        batch.sort_unstable_by_key(|record| record.home);
        let buffers: Vec<Arc<Buffer>> = self.buffers().clone();
        let keep = self.keep();
        let mut records = batch.into_iter().peekable();
        while let Some(first) = records.next() {
            let home = first.home;
            let buffer = buffers.iter().find(|buffer| Arc::as_ptr(buffer) as usize == home);
            let mut returned = buffer.map(|buffer| buffer.returned());
            let mut give = |record: Box<SpanRecord>| {
                if let Some(returned) = returned.as_mut().filter(|held| held.len() < keep) {
                    returned.push(record);
                }
            };
            give(first);
            while let Some(record) = records.next_if(|record| record.home == home) {
                give(record);
            }
        }
    }

    fn is_closed(&self) -> bool {
        let closed = self.closed.load(Ordering::Acquire);
        if closed {
            self.refused.fetch_add(1, Ordering::Relaxed);
        }
        closed
    }

    /// Moves the held spans (and `more`, closed after them) to the back of the queue,
    /// dropping the oldest queued spans if there is no room; those go to `evicted`, for the
    /// thread to refill.
    // The spans stay boxed as they were queued.
    #[allow(clippy::vec_box)]
    fn hand_over(
        &self,
        held: &mut Held<'_>,
        more: Option<Box<SpanRecord>>,
        evicted: &mut Vec<Box<SpanRecord>>,
    ) {
        let count = held.slots();
        if count == 0 && more.is_none() {
            return;
        }
        let spans = std::iter::from_fn(|| held.pop().ok()).take(count).chain(more);
        self.queue(spans, evicted);
    }

    /// Puts `spans` at the back of the queue, dropping the oldest queued spans if there is
    /// no room (into `evicted`), and wakes the sender when a batch is ready.
    #[allow(clippy::vec_box)]
    fn queue(
        &self,
        spans: impl Iterator<Item = Box<SpanRecord>>,
        evicted: &mut Vec<Box<SpanRecord>>,
    ) {
        let mut state = self.lock();
        state.queue.extend(spans);
        let excess = state.queue.len().saturating_sub(self.capacity);
        if excess > 0 {
            evicted.extend(state.queue.drain(..excess));
            state.evicted += excess as u64;
        }
        if state.sender_idle && self.batch_ready(&state) {
            state.sender_idle = false;
            self.work.notify_one();
        }
        drop(state);
    }

    /// Moves the spans of every thread's buffer to the queue (those dropped to make room
    /// are freed here). A thread that closed no span since the last collection keeps at
    /// most a chunk of given-back records, so that one that has gone idle does not hold on
    /// to a queue's worth.
    fn collect(&self) {
        let buffers: Vec<Arc<Buffer>> = self.buffers().clone();
        for buffer in &buffers {
            let mut evicted = Vec::new();
            let mut held = buffer.lock();
            self.hand_over(&mut held, None, &mut evicted);
            drop(held);
            drop(evicted);
            if buffer.active.swap(false, Ordering::Relaxed) {
                continue;
            }
            let mut returned = buffer.returned();
            let kept = returned.len().min(self.chunk);
            let extra = returned.split_off(kept);
            drop(returned);
            drop(extra);
        }
    }

    pub(crate) fn register(&self, buffer: Arc<Buffer>) {
        self.buffers().push(buffer);
    }

    /// A thread is done with `buffer`: its spans join the queue and the buffer is
    /// forgotten.
    pub(crate) fn retire(&self, buffer: &Arc<Buffer>) {
        let mut evicted = Vec::new();
        self.hand_over(&mut buffer.lock(), None, &mut evicted);
        drop(evicted);
        self.buffers().retain(|known| !Arc::ptr_eq(known, buffer));
    }

    /// Waits until there is a batch to send: a full batch, a flush, shutdown, or the
    /// `interval` since the last batch; then takes it from the queue. The spans that
    /// threads still hold join the queue before a batch goes for lack of a full one, and
    /// at least once per `interval` while full batches keep the sender busy.
    pub(crate) fn next_batch(&self, interval: Duration) -> Next {
        let mut due = Instant::now() + interval;
        let mut collected = false;
        let mut state = self.lock();
        loop {
            let now = Instant::now();
            if (now >= due && !collected) || now >= state.collected_at + interval {
                // Lock order: a buffer, then the state.
                state.collected_at = now;
                drop(state);
                self.collect();
                collected = true;
                state = self.lock();
                continue;
            }
            let waiting = !state.queue.is_empty();
            if let Some(deadline) = state.deadline {
                // What is left when time is up stays pending.
                if !waiting || now >= deadline {
                    return Next::Stop;
                }
            }
            let flushing = state.flush_mark > state.left();
            if self.batch_ready(&state)
                || (waiting && (flushing || state.deadline.is_some() || now >= due))
            {
                let before = state.left();
                let count = state.queue.len().min(self.batch_size);
                let batch: Vec<Box<SpanRecord>> = state.queue.drain(..count).collect();
                state.taken += count as u64;
                state.in_flight = Some((before, count));
                return Next::Send(batch);
            }
            if now >= due {
                // Nothing came in this interval: wait a whole one again.
                due = now + interval;
                collected = false;
            }
            let wake = due.min(state.collected_at + interval);
            state.sender_idle = true;
            let wait = wake.saturating_duration_since(now);
            state = self.work.wait_timeout(state, wait).unwrap_or_else(|p| p.into_inner()).0;
            state.sender_idle = false;
        }
    }

    /// Records how the batch being sent ended: `exported` spans accepted, `failed` not,
    /// `abandoned` left unsent when shutdown's time ran out (they stay pending).
    pub(crate) fn finish_batch(&self, exported: u64, failed: u64, abandoned: u64) {
        let mut state = self.lock();
        state.in_flight = None;
        state.exported += exported;
        state.failed += failed;
        state.abandoned += abandoned;
        drop(state);
        self.progress.notify_all();
    }

    /// Counts `spans` sent again after an attempt that may have reached the backend.
    pub(crate) fn count_resent(&self, spans: u64) {
        self.lock().resent += spans;
    }

    /// Tells waiting flushes and shutdown that the sender has stopped.
    pub(crate) fn sender_stopped(&self) {
        let mut state = self.lock();
        state.sender_done = true;
        state.in_flight = None;
        drop(state);
        self.progress.notify_all();
    }

    /// Waits `timeout` between retries, or less if shutdown's deadline comes first.
    pub(crate) fn pause(&self, timeout: Duration) {
        let mut until = Instant::now() + timeout;
        let mut state = self.lock();
        loop {
            if let Some(deadline) = state.deadline {
                until = until.min(deadline);
            }
            let now = Instant::now();
            if now >= until {
                return;
            }
            state = self.work.wait_timeout(state, until - now).unwrap_or_else(|p| p.into_inner()).0;
        }
    }

    /// The time by which shutdown must end, once it has begun.
    pub(crate) fn deadline(&self) -> Option<Instant> {
        self.lock().deadline
    }

    /// Sends everything finished so far, waiting up to `timeout`; true if all of it was
    /// handled (exported, failed or dropped) in time.
    pub(crate) fn flush(&self, timeout: Duration) -> bool {
        let until = Instant::now() + timeout;
        self.collect();
        let mut state = self.lock();
        let mark = state.left() + state.queue.len() as u64;
        state.flush_mark = state.flush_mark.max(mark);
        self.work.notify_one();
        loop {
            let in_flight_before_mark = state.in_flight.is_some_and(|(before, _)| before < mark);
            if state.left() >= mark && !in_flight_before_mark {
                return true;
            }
            let now = Instant::now();
            if state.sender_done || now >= until {
                return false;
            }
            state =
                self.progress.wait_timeout(state, until - now).unwrap_or_else(|p| p.into_inner()).0;
        }
    }

    /// Begins shutdown (once: later calls keep the first deadline), waits until the sender
    /// is done or `timeout` has passed, and says what became of the spans.
    pub(crate) fn shutdown(&self, timeout: Duration) -> Stats {
        self.close(timeout);
        let mut state = self.lock();
        let deadline = state.deadline.unwrap_or_else(Instant::now);
        while !state.sender_done {
            let now = Instant::now();
            if now >= deadline {
                break;
            }
            state = self
                .progress
                .wait_timeout(state, deadline - now)
                .unwrap_or_else(|p| p.into_inner())
                .0;
        }
        drop(state);
        self.stats()
    }

    /// Notes that the exporter is being shut down by a caller who gets its counts; whether
    /// one did before.
    pub(crate) fn mark_shut_down(&self) -> bool {
        self.shut_down.swap(true, Ordering::Relaxed)
    }

    /// Begins shutdown without waiting for it: no span gets in any more, and those that
    /// threads still hold join the queue.
    pub(crate) fn close(&self, timeout: Duration) {
        self.closed.store(true, Ordering::Release);
        self.collect();
        let mut state = self.lock();
        state.deadline.get_or_insert_with(|| Instant::now() + timeout);
        drop(state);
        self.work.notify_all();
    }

    /// What has become of the spans so far.
    pub(crate) fn stats(&self) -> Stats {
        // Every buffer and the state locked at once (in the order spans move: buffer,
        // then state), so that no span is counted twice or missed as it moves.
        let buffers: Vec<Arc<Buffer>> = self.buffers().clone();
        let held: Vec<_> = buffers.iter().map(|buffer| buffer.lock()).collect();
        let buffered: usize = held.iter().map(|held| held.slots()).sum();
        let state = self.lock();
        let in_flight = state.in_flight.map_or(0, |(_, count)| count);
        Stats {
            exported: state.exported,
            dropped: state.evicted + self.refused.load(Ordering::Relaxed),
            failed: state.failed,
            pending: (state.queue.len() + in_flight + buffered) as u64 + state.abandoned,
            resent: state.resent,
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn buffers_of_ended_threads_are_handed_over_and_forgotten() {
        let pipeline = Arc::new(Pipeline::new(64, 8));
        for round in 0..20 {
            let pipeline = pipeline.clone();
            std::thread::spawn(move || pipeline.push_with(|span| span.span_id = round))
                .join()
                .unwrap();
        }
        pipeline.push_with(|span| span.span_id = 99);
        assert_eq!(pipeline.buffers().len(), 1, "only this thread's buffer is left");
        assert_eq!(pipeline.lock().queue.len(), 20, "the ended threads' spans are queued");
        assert_eq!(pipeline.stats().pending, 21);
    }
}
