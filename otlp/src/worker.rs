//! The sender thread: takes batches from the queue, encodes them, posts them, and
//! retries with backoff while the backend is unreachable or busy.
//!
//! Delivery is at least once: a batch whose request got no answer once it was sent (the
//! collector went down after reading it, or answered too late) is sent again, and the
//! collector may then hold it twice; such spans are counted in
//! [`Stats::resent`](crate::Stats::resent).

use std::panic::{self, AssertUnwindSafe};
use std::sync::Arc;
use std::time::{Duration, Instant};

use crate::config::Config;
use crate::error::{Error, ExportErrorKind};
use crate::pipeline::{Next, Pipeline};
use crate::proto;
use crate::record::SpanRecord;
use crate::report::Reporter;
use crate::transport::{Failure, Transport};
use crate::{convert, encode};

/// The first pause before a retry; it doubles up to [`MAX_BACKOFF`].
const FIRST_BACKOFF: Duration = Duration::from_millis(100);
const MAX_BACKOFF: Duration = Duration::from_secs(5);

/// What became of a batch's spans.
#[derive(Default)]
struct Sent {
    exported: u64,
    failed: u64,
    /// Left unsent when shutdown's time ran out.
    abandoned: u64,
}

pub(crate) struct Worker {
    pipeline: Arc<Pipeline>,
    transport: Transport,
    reporter: Arc<Reporter>,
    resource: proto::Resource,
    /// How long one request may take.
    timeout: Duration,
    /// A batch is sent at the latest this long after the previous one.
    schedule_delay: Duration,
    /// A batch is given up this long after its first attempt.
    export_timeout: Duration,
    clock: convert::Clock,
    /// The encoded request of the batch being sent, kept to reuse its memory.
    body: Vec<u8>,
}

impl Worker {
    pub(crate) fn new(config: &Config, pipeline: Arc<Pipeline>, reporter: Arc<Reporter>) -> Worker {
        Worker {
            pipeline,
            transport: Transport::new(
                config.url.clone(),
                config.headers.clone(),
                config.compression,
            ),
            reporter,
            resource: crate::resource::resource(&config.service_name, &config.resource_attributes),
            timeout: config.timeout,
            schedule_delay: config.schedule_delay,
            export_timeout: config.export_timeout,
            clock: convert::Clock::now(),
            body: Vec::new(),
        }
    }

    /// Runs the sender on a thread of its own. However it ends, the pipeline hears that it
    /// stopped, once: flushes and shutdown wait for that.
    pub(crate) fn spawn(self) -> Result<(), Error> {
        let pipeline = self.pipeline.clone();
        std::thread::Builder::new()
            .name("vesk-otlp".into())
            .spawn(move || {
                let _ = panic::catch_unwind(AssertUnwindSafe(|| self.run()));
                pipeline.sender_stopped();
            })
            .map(drop)
            .map_err(Error::Thread)
    }

    fn run(mut self) {
        while let Next::Send(batch) = self.pipeline.next_batch(self.schedule_delay) {
            let sent = self.export(&batch);
            self.pipeline.give_back(batch);
            self.pipeline.finish_batch(sent.exported, sent.failed, sent.abandoned);
        }
    }

    /// Sends one batch until it is accepted, refused, or its time for retries is up.
    fn export(&mut self, batch: &[Box<SpanRecord>]) -> Sent {
        let spans = batch.len() as u64;
        let mut encoded = std::mem::take(&mut self.body);
        encode::request(&mut encoded, &self.resource, batch, &self.clock);
        let result = self.send(&encoded, spans);
        self.body = encoded;
        result
    }

    /// Sends one encoded batch of `spans` until it is accepted, refused, or its time for
    /// retries is up.
    fn send(&mut self, encoded: &[u8], spans: u64) -> Sent {
        self.transport.prepare(encoded);
        let first_attempt = Instant::now();
        let mut backoff = FIRST_BACKOFF;
        // Whether the last attempt may have reached the backend.
        let mut maybe_there = false;
        loop {
            let mut timeout = self.timeout;
            if let Some(deadline) = self.pipeline.deadline() {
                timeout = timeout.min(deadline.saturating_duration_since(Instant::now()));
                if timeout.is_zero() {
                    // Shutdown's time is up: these stay pending for good.
                    return Sent { abandoned: spans, ..Sent::default() };
                }
            }
            if maybe_there {
                self.pipeline.count_resent(spans);
            }
            match self.transport.send(encoded, timeout) {
                Ok(accepted) => {
                    let rejected = accepted.rejected_spans.min(spans);
                    if rejected > 0 {
                        self.reporter.failure(ExportErrorKind::Partial, rejected, accepted.message);
                    }
                    return Sent { exported: spans - rejected, failed: rejected, abandoned: 0 };
                }
                Err(Failure::Rejected { status, reason }) => {
                    self.reporter.failure(ExportErrorKind::Rejected(status), spans, reason);
                    return Sent { failed: spans, ..Sent::default() };
                }
                Err(Failure::Retry { reason, retry_after, maybe_received }) => {
                    let kind = ExportErrorKind::Transient(self.export_timeout);
                    self.reporter.failure(kind, spans, reason);
                    let tried_for = first_attempt.elapsed();
                    if tried_for >= self.export_timeout {
                        return Sent { failed: spans, ..Sent::default() };
                    }
                    // A random share of the pause keeps many senders from retrying in step.
                    let jittered = backoff.mul_f64(0.5 + fastrand::f64() / 2.0);
                    let pause =
                        retry_after.unwrap_or(jittered).min(self.export_timeout - tried_for);
                    backoff = (backoff * 2).min(MAX_BACKOFF);
                    self.pipeline.pause(pause);
                    maybe_there = maybe_received;
                }
            }
        }
    }
}
