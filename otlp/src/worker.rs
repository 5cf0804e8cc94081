//! The sender thread: takes batches from the queue, encodes them, posts them, and
//! retries with backoff while the backend is unreachable or busy.

use std::collections::HashSet;
use std::panic::{self, AssertUnwindSafe};
use std::sync::Arc;
use std::time::{Duration, Instant};

use crate::config::ErrorHandler;
use crate::error::{ExportError, ExportErrorKind};
use crate::pipeline::{Next, Pipeline};
use crate::proto;
use crate::record::SpanRecord;
use crate::transport::{Failure, Transport};
use crate::{convert, encode};

/// A batch is sent at the latest this long after the previous one.
pub(crate) const EXPORT_INTERVAL: Duration = Duration::from_secs(1);
/// The first pause before a retry; it doubles up to [`MAX_BACKOFF`].
const FIRST_BACKOFF: Duration = Duration::from_millis(100);
const MAX_BACKOFF: Duration = Duration::from_secs(5);
/// A batch is given up this long after its first attempt.
const RETRY_FOR: Duration = Duration::from_secs(30);

pub(crate) struct Worker {
    pub pipeline: Arc<Pipeline>,
    pub transport: Transport,
    pub resource: proto::Resource,
    pub timeout: Duration,
    pub on_error: Option<ErrorHandler>,
    pub reported: HashSet<ExportErrorKind>,
    pub clock: convert::Clock,
    /// The body of the request being sent, kept to reuse its memory.
    pub body: Vec<u8>,
}

impl Worker {
    pub(crate) fn run(mut self) {
        while let Next::Send(batch) = self.pipeline.next_batch(EXPORT_INTERVAL) {
            let (exported, failed) = self.export(&batch);
            self.pipeline.give_back(batch);
            self.pipeline.finish_batch(exported, failed);
        }
        self.pipeline.sender_stopped();
    }

    /// Sends one batch until it is accepted, refused, or its time for retries is up;
    /// returns how many spans were exported and how many failed.
    fn export(&mut self, batch: &[Box<SpanRecord>]) -> (u64, u64) {
        let spans = batch.len() as u64;
        let mut body = std::mem::take(&mut self.body);
        encode::request(&mut body, &self.resource, batch, &self.clock);
        let result = self.send(&body, spans);
        self.body = body;
        result
    }

    /// Sends one encoded batch of `spans` until it is accepted, refused, or its time for
    /// retries is up.
    fn send(&mut self, body: &[u8], spans: u64) -> (u64, u64) {
        let first_attempt = Instant::now();
        let mut backoff = FIRST_BACKOFF;
        loop {
            let mut timeout = self.timeout;
            if let Some(deadline) = self.pipeline.deadline() {
                timeout = timeout.min(deadline.saturating_duration_since(Instant::now()));
                if timeout.is_zero() {
                    // Shutdown's time is up; its report counted these as pending.
                    return (0, spans);
                }
            }
            match self.transport.send(body, timeout) {
                Ok(accepted) => {
                    let rejected = accepted.rejected_spans.min(spans);
                    if rejected > 0 {
                        self.report(ExportErrorKind::Partial, rejected, accepted.message);
                    }
                    return (spans - rejected, rejected);
                }
                Err(Failure::Rejected { status, reason }) => {
                    self.report(ExportErrorKind::Rejected(status), spans, reason);
                    return (0, spans);
                }
                Err(Failure::Retry { reason, retry_after }) => {
                    let tried_for = first_attempt.elapsed();
                    if tried_for >= RETRY_FOR {
                        self.report(ExportErrorKind::GaveUp(RETRY_FOR), spans, reason);
                        return (0, spans);
                    }
                    // A random share of the pause keeps many senders from retrying in step.
                    let jittered = backoff.mul_f64(0.5 + fastrand::f64() / 2.0);
                    let pause = retry_after.unwrap_or(jittered).min(RETRY_FOR - tried_for);
                    backoff = (backoff * 2).min(MAX_BACKOFF);
                    self.pipeline.pause(pause);
                }
            }
        }
    }

    /// Hands the first failure of each kind to the error handler.
    fn report(&mut self, kind: ExportErrorKind, spans: u64, reason: String) {
        if !self.reported.insert(kind) {
            return;
        }
        let url = self.transport.shown_url().to_owned();
        let reason = self.transport.hide_userinfo(reason);
        let error = ExportError { kind, url, spans, reason };
        // A panicking handler must not stop the sender.
        let _ = panic::catch_unwind(AssertUnwindSafe(|| match &self.on_error {
            Some(handler) => handler(&error),
            None => eprintln!("vesk-otlp: {error}"),
        }));
    }
}
