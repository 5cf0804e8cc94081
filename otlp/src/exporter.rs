//! The subscriber: vesk's spans become records on the instrumented thread and are
//! queued for the sender when they close.

use std::collections::HashSet;
use std::fmt;
use std::panic::{self, AssertUnwindSafe};
use std::sync::Arc;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use vesk::field::ValueSet;
use vesk::filter::Filter;
use vesk::subscriber::{Attributes, Event};
use vesk::{Dispatch, Id, LevelFilter, Metadata, Subscriber};

use crate::config::Config;
use crate::error::Error;
use crate::pipeline::{Pipeline, Stats};
use crate::record::{record_fields, set, EventRecord, SpanRecord};
use crate::registry::Registry;
use crate::transport::Transport;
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
}

// Aligned so that the fields read on every span do not share a cache line with the `Arc`'s
// reference counts, which every thread changes as it makes and drops spans.
#[repr(align(128))]
struct Inner {
    registry: Registry,
    handle: Handle,
    filter: Filter,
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
    shutdown_timeout: Duration,
}

/// Shuts the exporter down when dropped, sending what is queued first (waiting at most
/// the shutdown timeout). Made by [`init`](crate::init) and [`Exporter::guard`]; it
/// derefs to the exporter's [`Handle`].
#[must_use = "the exporter shuts down when the guard is dropped"]
pub struct Guard {
    handle: Handle,
}

impl Exporter {
    pub(crate) fn start(config: Config) -> Result<Exporter, Error> {
        let pipeline = Arc::new(Pipeline::new(config.queue_size, config.batch_size));
        let worker = Worker {
            pipeline: pipeline.clone(),
            transport: Transport::new(config.url, config.headers),
            resource: crate::resource::resource(&config.service_name, &config.resource_attributes),
            timeout: config.timeout,
            on_error: config.on_error,
            reported: HashSet::new(),
        };
        let sender = pipeline.clone();
        std::thread::Builder::new()
            .name("vesk-otlp".into())
            .spawn(move || {
                // Whatever happens in the sender, flushes and shutdown must hear that it stopped.
                let _ = panic::catch_unwind(AssertUnwindSafe(|| worker.run()));
                sender.sender_stopped();
            })
            .map_err(Error::Thread)?;
        let handle = Handle { pipeline, shutdown_timeout: config.shutdown_timeout };
        Ok(Exporter {
            inner: Arc::new(Inner { registry: Registry::new(), handle, filter: config.filter }),
        })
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
    /// Calling it again waits for the same deadline.
    pub fn shutdown(&self) -> Stats {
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
        self.handle.shutdown();
    }
}

impl fmt::Debug for Guard {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Guard").field(&self.handle).finish()
    }
}

fn now_nanos() -> u64 {
    SystemTime::now().duration_since(UNIX_EPOCH).map_or(0, |since| since.as_nanos() as u64)
}

/// A random id that is never zero.
fn trace_id() -> u128 {
    loop {
        let id = fastrand::u128(..);
        if id != 0 {
            return id;
        }
    }
}

fn span_id() -> u64 {
    loop {
        let id = fastrand::u64(..);
        if id != 0 {
            return id;
        }
    }
}

impl From<Exporter> for Dispatch {
    fn from(exporter: Exporter) -> Dispatch {
        Dispatch::from_arc(exporter.inner)
    }
}

impl From<&Exporter> for Dispatch {
    fn from(exporter: &Exporter) -> Dispatch {
        Dispatch::from_arc(exporter.inner.clone())
    }
}

impl Subscriber for Inner {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.filter.enabled(metadata)
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        Some(self.filter.max_level())
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        Some(self.filter.level_for(target))
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let start = now_nanos();
        let metadata = *span.metadata();
        let mut fields = Vec::with_capacity(metadata.fields().len());
        record_fields(&mut fields, span.values());
        let registry = &self.registry;
        let parent = span
            .parent()
            .id()
            .and_then(|parent| registry.with(&parent, |p| (p.trace_id, p.span_id)));
        let (trace_id, parent_span_id) = parent.unwrap_or_else(|| (trace_id(), 0));
        registry.insert(Box::new(SpanRecord {
            trace_id,
            span_id: span_id(),
            parent_span_id,
            metadata,
            start,
            end: 0,
            fields,
            events: Vec::new(),
            dropped_events: 0,
            links: Vec::new(),
            dropped_links: 0,
            error: None,
        }))
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        // Format outside the registry's lock.
        let mut fields = Vec::with_capacity(values.len());
        record_fields(&mut fields, values);
        self.registry.with(span, |record| {
            for (name, value) in fields {
                set(&mut record.fields, name, value);
            }
        });
    }

    fn record_follows_from(&self, span: &Id, follows: &Id) {
        let registry = &self.registry;
        if let Some((trace_id, span_id)) =
            registry.with(follows, |cause| (cause.trace_id, cause.span_id))
        {
            registry.with(span, |record| record.add_link(trace_id, span_id));
        }
    }

    fn event(&self, event: &Event<'_>) {
        // Events outside every span have no span to belong to.
        let Some(parent) = event.parent().id() else { return };
        let record = EventRecord::new(event.metadata(), event.values(), now_nanos());
        self.registry.with(&parent, |span| span.add_event(record));
    }

    fn enter(&self, _span: &Id) {}

    fn exit(&self, _span: &Id) {}

    fn close_span(&self, span: &Id) {
        if let Some(mut record) = self.registry.remove(span) {
            record.end = now_nanos();
            self.handle.pipeline.push(record);
        }
    }
}
