//! The bounded queue between instrumented threads and the background sender, and the
//! bookkeeping that flushes and shutdown wait on.
//!
//! Instrumented threads only push: a push takes one short lock, never waits for the
//! sender, and when the queue is full drops the oldest span (counted). The sender takes
//! batches from the front. Every span gets a sequence number when pushed; `head` is the
//! number of the queue's front, so a flush that must see everything pushed before it
//! waits until `head` has passed its mark and no batch before the mark is still being sent.

use std::collections::VecDeque;
use std::sync::{Condvar, Mutex, MutexGuard};
use std::time::{Duration, Instant};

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
    state: Mutex<State>,
    /// The sender waits here for work.
    work: Condvar,
    /// Flushes and shutdown wait here for the sender's progress.
    progress: Condvar,
    capacity: usize,
    batch_size: usize,
}

struct State {
    queue: VecDeque<SpanRecord>,
    /// Sequence number of the queue's front; `head + queue.len()` spans were pushed.
    head: u64,
    /// The batch being sent: its first sequence number and its length.
    in_flight: Option<(u64, usize)>,
    /// The highest mark a flush waits for.
    flush_mark: u64,
    /// When shutdown began, the time by which it must end.
    deadline: Option<Instant>,
    sender_done: bool,
    exported: u64,
    dropped: u64,
    failed: u64,
}

/// What the sender should do next.
pub(crate) enum Next {
    /// Send this batch.
    Send(Vec<SpanRecord>),
    /// Nothing is left and the exporter is shutting down.
    Stop,
}

impl Pipeline {
    pub(crate) fn new(capacity: usize, batch_size: usize) -> Pipeline {
        Pipeline {
            state: Mutex::new(State {
                queue: VecDeque::with_capacity(capacity),
                head: 0,
                in_flight: None,
                flush_mark: 0,
                deadline: None,
                sender_done: false,
                exported: 0,
                dropped: 0,
                failed: 0,
            }),
            work: Condvar::new(),
            progress: Condvar::new(),
            capacity,
            batch_size,
        }
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Every update of the state is complete before anything that could panic runs.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Queues a finished span; never blocks on the sender.
    pub(crate) fn push(&self, span: SpanRecord) {
        let mut state = self.lock();
        if state.deadline.is_some() {
            state.dropped += 1;
            drop(state);
            return;
        }
        let evicted = if state.queue.len() >= self.capacity {
            state.head += 1;
            state.dropped += 1;
            state.queue.pop_front()
        } else {
            None
        };
        state.queue.push_back(span);
        // Wake the sender once, when a batch's worth has come together; it finds
        // later spans by itself.
        let wake = state.queue.len() == self.batch_size.min(self.capacity);
        drop(state);
        if wake {
            self.work.notify_one();
        }
        // The evicted span's memory is freed outside the lock.
        drop(evicted);
    }

    /// Waits until there is a batch to send: a full batch, a flush, shutdown, or the
    /// `interval` since the last batch; then takes it from the queue.
    pub(crate) fn next_batch(&self, interval: Duration) -> Next {
        let due = Instant::now() + interval;
        let mut state = self.lock();
        loop {
            let now = Instant::now();
            if let Some(deadline) = state.deadline {
                // What is left when time is up stays pending.
                if state.queue.is_empty() || now >= deadline {
                    return Next::Stop;
                }
            }
            let waiting = !state.queue.is_empty();
            let ready = state.queue.len() >= self.batch_size
                || (waiting && state.flush_mark > state.head)
                || (waiting && state.deadline.is_some())
                || (waiting && now >= due);
            if ready {
                let count = state.queue.len().min(self.batch_size);
                let batch: Vec<SpanRecord> = state.queue.drain(..count).collect();
                state.in_flight = Some((state.head, count));
                state.head += count as u64;
                return Next::Send(batch);
            }
            let wait = if now >= due { interval } else { due - now };
            state = self.work.wait_timeout(state, wait).unwrap_or_else(|p| p.into_inner()).0;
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
    /// handled (exported or failed) in time.
    pub(crate) fn flush(&self, timeout: Duration) -> bool {
        let until = Instant::now() + timeout;
        let mut state = self.lock();
        let mark = state.head + state.queue.len() as u64;
        state.flush_mark = state.flush_mark.max(mark);
        self.work.notify_one();
        loop {
            let in_flight_before_mark = state.in_flight.is_some_and(|(start, _)| start < mark);
            if state.head >= mark && !in_flight_before_mark {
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
        stats_of(&state)
    }

    /// Begins shutdown without waiting for it.
    pub(crate) fn close(&self, timeout: Duration) {
        let mut state = self.lock();
        state.deadline.get_or_insert_with(|| Instant::now() + timeout);
        drop(state);
        self.work.notify_all();
    }

    pub(crate) fn stats(&self) -> Stats {
        stats_of(&self.lock())
    }
}

fn stats_of(state: &State) -> Stats {
    let in_flight = state.in_flight.map_or(0, |(_, count)| count);
    Stats {
        exported: state.exported,
        dropped: state.dropped,
        failed: state.failed,
        pending: (state.queue.len() + in_flight) as u64,
    }
}
