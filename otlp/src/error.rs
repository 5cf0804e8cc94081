//! The errors of setting up the exporter, and the export failures it reports.

use std::fmt;
use std::sync::Arc;
use std::time::Duration;

use vesk::filter::FilterError;

use crate::pipeline::Stats;

/// What [`Builder::on_error`](crate::Builder::on_error) is given.
pub(crate) type ErrorHandler = Arc<dyn Fn(&ExportError) + Send + Sync>;

/// Why the exporter could not be set up.
#[derive(Debug)]
#[non_exhaustive]
pub enum Error {
    /// A setting, from the builder or the environment, is not valid; the message names it.
    Config(String),
    /// A global default subscriber was already set.
    AlreadyInstalled,
    /// The background thread that sends the spans could not be started.
    Thread(std::io::Error),
    /// Filter directives for [`Builder::filter`](crate::Builder::filter) are not valid.
    Filter(FilterError),
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::Config(message) => f.write_str(message),
            Error::AlreadyInstalled => {
                f.write_str("a global default subscriber has already been set")
            }
            Error::Thread(error) => write!(f, "could not start the span sender thread: {error}"),
            Error::Filter(error) => error.fmt(f),
        }
    }
}

impl std::error::Error for Error {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            Error::Thread(error) => Some(error),
            Error::Filter(error) => Some(error),
            _ => None,
        }
    }
}

impl From<FilterError> for Error {
    fn from(error: FilterError) -> Error {
        Error::Filter(error)
    }
}

/// Spans that did not reach the backend, as handed to the error handler (by default
/// printed to standard error): the first failure of each kind, at once (later ones are
/// only counted in [`Stats`]), and, when the guard is dropped with spans undelivered, how
/// many there were and why.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct ExportError {
    pub(crate) kind: ExportErrorKind,
    pub(crate) url: String,
    pub(crate) spans: u64,
    pub(crate) reason: String,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub(crate) enum ExportErrorKind {
    /// Refused and not retried; with the HTTP status, if there was an answer.
    Rejected(Option<u16>),
    /// The backend was unreachable or busy; the batch is retried for this long.
    Transient(Duration),
    /// Accepted, but the server rejected part of the spans.
    Partial,
    /// Spans not delivered when the guard was dropped, and what became of all of them.
    Undelivered { stats: Stats, shutdown_timeout: Duration },
}

impl ExportError {
    /// The HTTP status of the backend's answer, if it refused the spans.
    pub fn status(&self) -> Option<u16> {
        match self.kind {
            ExportErrorKind::Rejected(status) => status,
            _ => None,
        }
    }

    /// Whether the failure may pass by itself (the backend was unreachable or busy, and the
    /// spans are sent again), as opposed to a refusal that needs a change of configuration.
    pub fn is_transient(&self) -> bool {
        matches!(self.kind, ExportErrorKind::Transient(_))
    }

    /// How many spans the failed request carried, or, for the report at shutdown, how many
    /// were not delivered.
    pub fn spans(&self) -> u64 {
        self.spans
    }

    /// What became of all the spans, for the report made when the guard is dropped with
    /// spans undelivered.
    pub fn stats(&self) -> Option<Stats> {
        match self.kind {
            ExportErrorKind::Undelivered { stats, .. } => Some(stats),
            _ => None,
        }
    }

    /// The URL the spans were sent to, with the user name and password it may hold
    /// replaced by `***` (`https://***@host/v1/traces`), as everywhere it is shown.
    pub fn url(&self) -> &str {
        &self.url
    }

    /// The server's explanation or the connection error; for the report at shutdown, the
    /// last failure, if there was one.
    pub fn reason(&self) -> &str {
        &self.reason
    }
}

impl fmt::Display for ExportError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let (url, spans, reason) = (&self.url, self.spans, &self.reason);
        match self.kind {
            ExportErrorKind::Rejected(_) => {
                write!(f, "{url} refused {spans} spans: {reason}; not retried, later refusals are only counted")
            }
            ExportErrorKind::Transient(retry_for) => write!(
                f,
                "sending {spans} spans to {url} failed: {reason}; retrying for up to {} s, later failures are only counted",
                retry_for.as_secs()
            ),
            ExportErrorKind::Partial => write!(f, "{url} rejected {spans} of the spans sent: {reason}"),
            ExportErrorKind::Undelivered { stats, shutdown_timeout } => {
                write!(f, "{spans} spans not delivered to {url} at shutdown ({} exported", stats.exported)?;
                if stats.dropped > 0 {
                    write!(f, ", {} dropped with the queue full or after shutdown", stats.dropped)?;
                }
                if stats.failed > 0 {
                    write!(f, ", {} refused or given up after retrying", stats.failed)?;
                }
                if stats.pending > 0 {
                    let seconds = shutdown_timeout.as_secs_f64();
                    write!(f, ", {} abandoned when the {seconds} s to shut down ran out", stats.pending)?;
                }
                match reason.is_empty() {
                    true => write!(f, ")"),
                    false => write!(f, "); the last failure: {reason}"),
                }
            }
        }
    }
}

impl std::error::Error for ExportError {}
