//! What the exporter tells the program about spans that do not arrive: the first failure of
//! each kind at once, in one line, later ones only counted; and, when the guard is dropped
//! with spans undelivered, how many and why.

use std::collections::HashSet;
use std::panic::{self, AssertUnwindSafe};
use std::sync::{Mutex, MutexGuard};
use std::time::Duration;

use crate::error::{ErrorHandler, ExportError, ExportErrorKind};
use crate::pipeline::Stats;
use crate::redact::RedactedUrl;

pub(crate) struct Reporter {
    url: RedactedUrl,
    on_error: Option<ErrorHandler>,
    state: Mutex<State>,
}

#[derive(Default)]
struct State {
    /// The kinds of failure reported so far.
    reported: HashSet<ExportErrorKind>,
    /// The last failure's reason, for the report at shutdown.
    last: Option<String>,
}

impl Reporter {
    pub(crate) fn new(url: &str, on_error: Option<ErrorHandler>) -> Reporter {
        Reporter { url: RedactedUrl::new(url), on_error, state: Mutex::default() }
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Each update is one insert or one assignment.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// A failed request of `spans`: reported if it is the first of its kind (`reason` with
    /// the URL's user name and password hidden), counted by the caller either way.
    pub(crate) fn failure(&self, kind: ExportErrorKind, spans: u64, reason: String) {
        let reason = self.url.hide_in(reason);
        let first = {
            let mut state = self.lock();
            state.last = Some(reason.clone());
            state.reported.insert(kind)
        };
        if first {
            self.tell(ExportError { kind, url: self.url.shown().to_owned(), spans, reason });
        }
    }

    /// Spans undelivered when the exporter shut down: one report with what became of every
    /// span, and the last failure.
    pub(crate) fn undelivered(&self, stats: Stats, shutdown_timeout: Duration) {
        if stats.undelivered() == 0 {
            return;
        }
        let reason = self.lock().last.clone().unwrap_or_default();
        self.tell(ExportError {
            kind: ExportErrorKind::Undelivered { stats, shutdown_timeout },
            url: self.url.shown().to_owned(),
            spans: stats.undelivered(),
            reason,
        });
    }

    fn tell(&self, error: ExportError) {
        // A panicking handler must not stop the sender, nor a program's shutdown.
        let _ = panic::catch_unwind(AssertUnwindSafe(|| match &self.on_error {
            Some(handler) => handler(&error),
            None => eprintln!("vesk-otlp: {error}"),
        }));
    }
}
