//! The output: when a span closes, what the store kept of it becomes a record that is
//! queued for the sender.

use std::fmt;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::time::{Duration, Instant};

use vesk::filter::Filter;
use vesk::store::{Output, Sampler, SpanView, Store};
use vesk::subscriber::Event;
use vesk::{Dispatch, LevelFilter};

use crate::config::{Builder, Config};
use crate::error::Error;
use crate::pipeline::{Pipeline, Stats};
use crate::record::{EventRecord, Pending, MAX_LINKS};
use crate::report::Reporter;
use crate::worker::Worker;

/// A subscriber that sends every span it enables to an OTLP/HTTP endpoint.
///
/// Made by a [`Builder`](crate::Builder). Cloning it is cheap and every clone is the same
/// exporter: it converts into a [`Dispatch`] that is the same for all clones, so spans
/// stay in one tree when threads use clones as their scoped default. Install it as the
/// global default (as [`init`](crate::init) does), or beside other subscribers with
/// [`vesk::fanout::Fanout`]:
///
/// ```no_run
/// let exporter = vesk_otlp::builder().service_name("shop").build()?;
/// let guard = exporter.guard();
/// let both = vesk::fanout::Fanout::new(exporter).and(vesk::print::Printer::new());
/// vesk::dispatch::set_global_default(both)?;
/// // ... the program runs ...
/// drop(guard); // sends what is left, waiting at most the shutdown timeout
/// # Ok::<(), Box<dyn std::error::Error>>(())
/// ```
#[derive(Clone)]
pub struct Exporter {
    inner: Arc<Inner>,
    /// One store for all clones.
    dispatch: Dispatch,
}

// Aligned so that the fields read on every span do not share a cache line with the `Arc`'s
// reference counts.
#[repr(align(128))]
struct Inner {
    handle: Handle,
    filter: Filter,
    sampler: Sampler,
    /// False when `OTEL_SDK_DISABLED` turned the exporter off.
    enabled: bool,
}

impl Drop for Inner {
    fn drop(&mut self) {
        // No span can close any more: let the sender finish what is queued and stop.
        self.handle.pipeline.close(self.handle.shutdown_timeout);
    }
}

/// Flushes, shuts down and reads the counts of an [`Exporter`]; cheap to clone.
#[derive(Clone)]
pub struct Handle {
    pipeline: Arc<Pipeline>,
    reporter: Arc<Reporter>,
    shutdown_timeout: Duration,
}

/// Shuts the exporter down when dropped, sending what is queued first (waiting at most
/// the shutdown timeout), and says on standard error (or to the error handler) how many
/// spans were not delivered and why, if any were not and the program did not shut the
/// exporter down itself. Made by [`init`](crate::init) and [`Exporter::guard`]; it derefs
/// to the exporter's [`Handle`].
#[must_use = "the exporter shuts down when the guard is dropped"]
pub struct Guard {
    handle: Handle,
}

/// Whether an exporter was turned off by `OTEL_SDK_DISABLED` before: that is said once.
static DISABLED_SAID: AtomicBool = AtomicBool::new(false);

impl Builder {
    /// Makes the exporter and starts its sender thread. Install it with
    /// [`vesk::dispatch::set_global_default`], alone or beside other subscribers.
    ///
    /// With `OTEL_SDK_DISABLED=true` in the environment the exporter sends nothing and
    /// enables no span (so that its spans cost one comparison), no thread is started, and
    /// standard error says so once.
    pub fn build(self) -> Result<Exporter, Error> {
        let config = self.resolve(&|name| std::env::var(name).ok())?;
        if config.disabled {
            if !DISABLED_SAID.swap(true, Ordering::Relaxed) {
                eprintln!("vesk-otlp: OTEL_SDK_DISABLED is true: no spans are exported");
            }
            return Exporter::start(config, false);
        }
        for warning in &config.warnings {
            eprintln!("vesk-otlp: {warning}");
        }
        Exporter::start(config, true)
    }

    /// Makes the exporter and installs it as the global default subscriber; the guard
    /// shuts it down when dropped. With `OTEL_SDK_DISABLED=true` nothing is installed (see
    /// [`build`](Builder::build)), and the guard does nothing.
    pub fn init(self) -> Result<Guard, Error> {
        let exporter = self.build()?;
        let guard = exporter.guard();
        if exporter.inner.enabled {
            vesk::dispatch::set_global_default(exporter).map_err(|_| Error::AlreadyInstalled)?;
        }
        Ok(guard)
    }
}

impl Exporter {
    /// The exporter of `config`, with its sender running when `enabled`; otherwise one that
    /// enables nothing.
    fn start(config: Config, enabled: bool) -> Result<Exporter, Error> {
        let pipeline = Arc::new(Pipeline::new(config.queue_size, config.batch_size));
        let reporter = Arc::new(Reporter::new(&config.url, config.on_error.clone()));
        match enabled {
            true => Worker::new(&config, pipeline.clone(), reporter.clone()).spawn()?,
            false => pipeline.sender_stopped(),
        }
        let handle = Handle { pipeline, reporter, shutdown_timeout: config.shutdown_timeout };
        let filter = if enabled { config.filter } else { Filter::new(LevelFilter::OFF) };
        let inner = Arc::new(Inner { handle, filter, sampler: config.sampler, enabled });
        let dispatch = Dispatch::new(Store::new().with_shared(inner.clone()));
        Ok(Exporter { inner, dispatch })
    }

    /// A handle to flush, shut down and read counts, for after the exporter has been
    /// handed to `vesk`.
    pub fn handle(&self) -> Handle {
        self.inner.handle.clone()
    }

    /// A guard that shuts the exporter down when dropped.
    pub fn guard(&self) -> Guard {
        Guard { handle: self.handle() }
    }
}

impl fmt::Debug for Exporter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Exporter")
            .field("filter", &self.inner.filter)
            .field("stats", &self.handle().stats())
            .finish()
    }
}

impl Handle {
    /// Sends every span finished so far, waiting at most the shutdown timeout; `true` if
    /// all of them were handled (exported, or failed and counted) in that time.
    pub fn force_flush(&self) -> bool {
        self.pipeline.flush(self.shutdown_timeout)
    }

    /// Sends what is queued and stops the sender, waiting at most the shutdown timeout
    /// whether the backend is up or not. Says what became of all spans: those not
    /// delivered are [`Stats::undelivered`]. Spans that close later are dropped.
    /// Calling it again waits for the same deadline. Its caller has the counts: dropping a
    /// guard afterwards reports nothing.
    pub fn shutdown(&self) -> Stats {
        self.pipeline.mark_shut_down();
        self.pipeline.shutdown(self.shutdown_timeout)
    }

    /// What has become of the spans so far.
    pub fn stats(&self) -> Stats {
        self.pipeline.stats()
    }
}

impl fmt::Debug for Handle {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Handle").field("stats", &self.stats()).finish()
    }
}

impl std::ops::Deref for Guard {
    type Target = Handle;

    fn deref(&self) -> &Handle {
        &self.handle
    }
}

impl Drop for Guard {
    fn drop(&mut self) {
        let handle = &self.handle;
        let reported_by_the_program = handle.pipeline.mark_shut_down();
        let stats = handle.pipeline.shutdown(handle.shutdown_timeout);
        if !reported_by_the_program {
            handle.reporter.undelivered(stats, handle.shutdown_timeout);
        }
    }
}

impl fmt::Debug for Guard {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Guard").field(&self.handle).finish()
    }
}

impl From<Exporter> for Dispatch {
    fn from(exporter: Exporter) -> Dispatch {
        exporter.dispatch
    }
}

impl From<&Exporter> for Dispatch {
    fn from(exporter: &Exporter) -> Dispatch {
        exporter.dispatch.clone()
    }
}

impl Output for Inner {
    fn filter(&self) -> Option<&Filter> {
        Some(&self.filter)
    }

    fn wants_start(&self) -> bool {
        true
    }

    fn sampler(&self) -> Option<Sampler> {
        Some(self.sampler)
    }

    fn wants_enter_exit(&self) -> bool {
        false
    }

    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        // Events outside every span have no span to belong to.
        let Some(span) = span else { return };
        let record = EventRecord::new(event.metadata(), event.values(), Instant::now());
        span.with_data(|pending: &mut Pending| pending.add_event(record));
    }

    fn on_close(&self, span: &SpanView<'_>) {
        let end = Instant::now();
        let context = span.context();
        // Filled in place: a record this thread made before keeps the memory of its fields.
        self.handle.pipeline.push_with(|record| {
            // What changed while the span was open, under one lock: the fields move into
            // the record when no output reads them after this one.
            span.with_state(|state| {
                state.take_fields(&mut record.fields);
                if let Some(pending) = state.take_data::<Pending>() {
                    record.events = pending.events;
                    record.dropped_events = pending.dropped_events;
                    record.error = pending.error;
                }
                for cause in state.follows_from() {
                    let link = (cause.trace_id().to_u128(), cause.span_id().to_u64());
                    if record.links.contains(&link) {
                        continue;
                    }
                    if record.links.len() < MAX_LINKS {
                        record.links.push(link);
                    } else {
                        record.dropped_links += 1;
                    }
                }
                record.start = state.created().unwrap_or(end);
            });
            record.trace_id = context.trace_id().to_u128();
            record.span_id = context.span_id().to_u64();
            record.parent_span_id = span.parent_span_id().map_or(0, |id| id.to_u64());
            record.parent_remote = span.parent_is_remote();
            record.trace_state = span.shared_trace_state();
            record.metadata = *span.metadata();
            record.end = end;
        });
    }
}
