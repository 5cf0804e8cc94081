//! The bounded queue between instrumented threads and the background sender, and the
//! bookkeeping that flushes and shutdown wait on.
//!
//! Instrumented threads only push: a push is lock-free, never waits for the sender, and
//! when the queue is full replaces the oldest span (counted as dropped). Only when a
//! batch's worth has come together and the sender is asleep does a push take the
//! sender's lock, to wake it. The sender takes batches from the front.
//!
//! Spans leave the queue in the order they came, by being taken or dropped, so "the
//! spans pushed before a flush" are those that have left plus those queued at that
//! moment; the flush is done once that many have left the queue and no batch that left
//! before the mark is still being sent.
//!
//! A push writes as little shared memory as it can (the queue's own slot and indexes,
//! and a counter only when it drops a span): threads that close spans at the same time
//! would otherwise slow each other down on the shared cache lines.

use std::sync::atomic::{AtomicBool, AtomicU64, Ordering};
use std::sync::{Condvar, Mutex, MutexGuard};
use std::time::{Duration, Instant};

use crossbeam_queue::ArrayQueue;
use crossbeam_utils::CachePadded;

use crate::record::SpanRecord;

/// What has become of the spans so far.
///
/// Every span the exporter finished is exactly one of: exported, dropped, failed, or
/// still pending.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct Stats {
    /// Accepted by the backend.
    pub exported: u64,
    /// Dropped because the queue was full (the oldest go first), or because they closed
    /// after shutdown.
    pub dropped: u64,
    /// Sent but rejected, or given up on after retrying.
    pub failed: u64,
    /// Waiting in the queue or being sent.
    pub pending: u64,
}

impl Stats {
    /// The spans that have not reached the backend: dropped, failed and pending.
    pub fn undelivered(&self) -> u64 {
        self.dropped + self.failed + self.pending
    }
}

pub(crate) struct Pipeline {
    queue: ArrayQueue<Box<SpanRecord>>,
    batch_size: usize,
    /// Spans that left the queue by being replaced with newer ones.
    evicted: CachePadded<AtomicU64>,
    /// Spans refused because they closed after shutdown began.
    refused: CachePadded<AtomicU64>,
    /// Shutdown has begun: pushes are refused.
    closed: AtomicBool,
    /// The sender waits for work; a push that fills a batch must wake it.
    sender_idle: AtomicBool,
    /// Apart from the flags above, which every push reads: the sender locks it often.
    state: CachePadded<Mutex<State>>,
    /// The sender waits here for work.
    work: Condvar,
    /// Flushes and shutdown wait here for the sender's progress.
    progress: Condvar,
}

/// What the sender, flushes and shutdown share.
struct State {
    /// Spans taken by the sender so far.
    taken: u64,
    /// The batch being sent: how many spans had left the queue before it, and its length.
    in_flight: Option<(u64, usize)>,
    /// The highest mark a flush waits for.
    flush_mark: u64,
    /// When shutdown began, the time by which it must end.
    deadline: Option<Instant>,
    sender_done: bool,
    exported: u64,
    failed: u64,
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
            queue: ArrayQueue::new(capacity),
            batch_size,
            evicted: CachePadded::default(),
            refused: CachePadded::default(),
            closed: AtomicBool::new(false),
            sender_idle: AtomicBool::new(false),
            state: CachePadded::new(Mutex::new(State {
                taken: 0,
                in_flight: None,
                flush_mark: 0,
                deadline: None,
                sender_done: false,
                exported: 0,
                failed: 0,
            })),
            work: Condvar::new(),
            progress: Condvar::new(),
        }
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Every update of the state is complete before anything that could panic runs.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// How many spans have left the queue, taken or evicted.
    fn left(&self, state: &State) -> u64 {
        state.taken + self.evicted.load(Ordering::Acquire)
    }

    /// A full batch is waiting, or the queue is full if it holds less than a batch.
    fn batch_ready(&self) -> bool {
        self.queue.len() >= self.batch_size.min(self.queue.capacity())
    }

    /// Queues a finished span; never blocks on the sender.
    pub(crate) fn push(&self, span: Box<SpanRecord>) {
        if self.closed.load(Ordering::Acquire) {
            self.refused.fetch_add(1, Ordering::Relaxed);
            return;
        }
        if let Some(oldest) = self.queue.force_push(span) {
            self.evicted.fetch_add(1, Ordering::Release);
            drop(oldest);
        }
        // Reading the flag first keeps a busy sender's queue length unread.
        if self.sender_idle.load(Ordering::Acquire)
            && self.batch_ready()
            && self.sender_idle.swap(false, Ordering::AcqRel)
        {
            // The sender checks for work under this lock before it sleeps, so taking it
            // here means the wake-up cannot come between its check and its sleep.
            let _state = self.lock();
            self.work.notify_one();
        }
    }

    /// Waits until there is a batch to send: a full batch, a flush, shutdown, or the
    /// `interval` since the last batch; then takes it from the queue.
    pub(crate) fn next_batch(&self, interval: Duration) -> Next {
        let due = Instant::now() + interval;
        let mut state = self.lock();
        loop {
            let now = Instant::now();
            let waiting = !self.queue.is_empty();
            if let Some(deadline) = state.deadline {
                // What is left when time is up stays pending.
                if !waiting || now >= deadline {
                    return Next::Stop;
                }
            }
            let flushing = state.flush_mark > self.left(&state);
            if self.batch_ready()
                || (waiting && (flushing || state.deadline.is_some() || now >= due))
            {
                let before = self.left(&state);
                let batch: Vec<Box<SpanRecord>> =
                    std::iter::from_fn(|| self.queue.pop()).take(self.batch_size).collect();
                state.taken += batch.len() as u64;
                state.in_flight = Some((before, batch.len()));
                return Next::Send(batch);
            }
            let wait = if now >= due { interval } else { due - now };
            self.sender_idle.store(true, Ordering::Release);
            state = self.work.wait_timeout(state, wait).unwrap_or_else(|p| p.into_inner()).0;
            self.sender_idle.store(false, Ordering::Release);
        }
    }

    /// Records how the batch being sent ended: `exported` spans accepted, `failed` not.
    pub(crate) fn finish_batch(&self, exported: u64, failed: u64) {
        let mut state = self.lock();
        state.in_flight = None;
        state.exported += exported;
        state.failed += failed;
        drop(state);
        self.progress.notify_all();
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

    /// Sends everything pushed so far, waiting up to `timeout`; true if all of it was
    /// handled (exported, failed or dropped) in time.
    pub(crate) fn flush(&self, timeout: Duration) -> bool {
        let until = Instant::now() + timeout;
        let mut state = self.lock();
        let mark = self.left(&state) + self.queue.len() as u64;
        state.flush_mark = state.flush_mark.max(mark);
        self.work.notify_one();
        loop {
            let in_flight_before_mark = state.in_flight.is_some_and(|(before, _)| before < mark);
            if self.left(&state) >= mark && !in_flight_before_mark {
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
        self.closed.store(true, Ordering::Release);
        let mut state = self.lock();
        let deadline = *state.deadline.get_or_insert_with(|| Instant::now() + timeout);
        self.work.notify_all();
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
        self.stats_of(&state)
    }

    /// Begins shutdown without waiting for it.
    pub(crate) fn close(&self, timeout: Duration) {
        self.closed.store(true, Ordering::Release);
        let mut state = self.lock();
        state.deadline.get_or_insert_with(|| Instant::now() + timeout);
        drop(state);
        self.work.notify_all();
    }

    pub(crate) fn stats(&self) -> Stats {
        self.stats_of(&self.lock())
    }

    fn stats_of(&self, state: &State) -> Stats {
        let in_flight = state.in_flight.map_or(0, |(_, count)| count);
        Stats {
            exported: state.exported,
            dropped: self.evicted.load(Ordering::Relaxed) + self.refused.load(Ordering::Relaxed),
            failed: state.failed,
            pending: (self.queue.len() + in_flight) as u64,
        }
    }
}
