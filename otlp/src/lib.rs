//! Sends vesk's spans to OpenTelemetry backends (Jaeger, Grafana Tempo, an OpenTelemetry
//! collector, ...) over OTLP/HTTP with protobuf bodies.
//!
//! ```no_run
//! #[vesk::instrument(err)]
//! fn handle(order: u64) -> Result<(), String> {
//!     Ok(())
//! }
//!
//! fn main() -> Result<(), vesk_otlp::Error> {
//!     // Spans go to http://localhost:4318/v1/traces unless OTEL_EXPORTER_OTLP_ENDPOINT says otherwise.
//!     let _guard = vesk_otlp::init("orders")?;
//!     handle(7).ok();
//!     Ok(())
//! } // the guard sends what is left, waiting at most 5 s
//! ```
//!
//! # What is sent
//!
//! Every span the exporter enables, of a trace that is sampled, becomes one OTLP span:
//! - a root span starts a new trace (a random 128-bit trace id); a child keeps its
//!   parent's trace and records its parent's span id, whichever threads the spans are
//!   made, entered and closed on; the ids are those of the span's trace context in
//!   `vesk`'s store, which the printer and the JSON lines show too;
//! - a span whose parent came from another process
//!   ([`vesk::propagation::extract`], see [Traces across services](#traces-across-services))
//!   continues that trace: the remote span is its parent (flagged as remote), and the
//!   trace's `tracestate` is sent with it and its children;
//! - start and end times (the end is when the span closes), in Unix nanoseconds;
//! - the span's fields as attributes, typed (integers, floats, bools and strings stay so,
//!   `?x` and `%x` values become strings; a `u64` or `i128` beyond `i64` is kept as its
//!   digits), including fields recorded later with [`vesk::Span::record`];
//! - the span's kind from the field `otel.kind` (`"server"`, `"client"`, `"producer"`,
//!   `"consumer"`, `"internal"`, in any case), which is not sent as an attribute:
//!   `#[vesk::instrument(fields(otel.kind = "server"))]`; internal without it;
//! - `code.function.name` (the function's name with its module path, `shop::orders::place`,
//!   with its type or trait for a function of an instrumented impl block or trait,
//!   `shop::Cart::add`; for a span made by hand, its module path and its name),
//!   `code.file.path` and `code.line.number` from the call site, as OpenTelemetry's
//!   semantic conventions name them, and `vesk.level` and `vesk.target`;
//! - each event inside the span as a span event, named by its message; without one, the
//!   event of `#[instrument(err)]` is an `exception` with the error as
//!   `exception.message`, that of `ret` is `return`, and another is named by its fields'
//!   names; every event has its fields, `vesk.level` and `vesk.target` as attributes;
//!   events outside every span are not sent;
//! - an `ERROR` event with an error (what `#[instrument(err)]` makes, an `error` field)
//!   sets the span's status to error, with the error's text as the status message; the
//!   status of other spans is left unset;
//! - [`Span::follows_from`](vesk::Span::follows_from) as a link (the cause must still
//!   be open when the link is made);
//! - at most 128 events and 128 links per span; the rest are counted as dropped.
//!
//! The resource carries `service.name` (from the builder, then `OTEL_SERVICE_NAME`, then
//! the program's name), `process.pid`, and `telemetry.sdk.name` (`vesk`),
//! `telemetry.sdk.language` (`rust`) and `telemetry.sdk.version`; the instrumentation
//! scope is `vesk` with this crate's version.
//!
//! Which spans and events are exported is up to [`Builder::filter`], which takes
//! [filter directives](vesk::filter) (`"warn,shop=debug"`, or `VESK_LOG`'s through
//! [`Filter::from_env_or`](vesk::filter::Filter::from_env_or)); by default everything is.
//! Which traces are, is up to the sampler ([`Builder::sampler`], `OTEL_TRACES_SAMPLER`):
//! by default every trace that starts here, and those a caller sampled.
//!
//! # Traces across services
//!
//! A service's request handler takes its parent from the request's headers, so that its
//! spans join the caller's trace; a client writes the current span's context into the
//! requests it makes. Both through [`vesk::propagation`] (W3C trace context):
//!
//! ```
//! use vesk::propagation::{extract, inject};
//!
//! #[vesk::instrument(skip(headers), parent = extract(headers), fields(otel.kind = "server"))]
//! fn handle(headers: &[(String, String)], item: &str) -> u64 {
//!     lookup(item) // in the caller's trace, under `handle`
//! }
//!
//! #[vesk::instrument]
//! fn lookup(item: &str) -> u64 {
//!     450
//! }
//!
//! #[vesk::instrument(fields(otel.kind = "client"))]
//! fn ask_price(item: &str) -> Vec<(String, String)> {
//!     let mut headers = Vec::new();
//!     inject(&mut headers); // traceparent: 00-{trace id}-{this span's id}-01
//!     headers // sent with the request
//! }
//! # let headers = ask_price("tea");
//! # assert_eq!(handle(&headers, "tea"), 450);
//! ```
//!
//! A sampler decides once per trace, where it starts: the spans of a trace left out keep
//! their ids and pass `sampled=0` on to their children and, in `traceparent`, to the
//! services they call, but are not exported, and cost the instrumented thread a fraction
//! of what an exported span costs. With `traceidratio` the decision is made from the trace
//! id alone, so that services sampling at the same ratio keep the same traces whole.
//!
//! # Never in the program's way
//!
//! An instrumented thread only records into memory and, when a span closes, keeps it in
//! a small buffer of its own (at most 32 spans, an eighth of a queue smaller than 256),
//! which joins the queue a chunk at a time, so that threads closing spans at the same
//! time rarely meet. A background thread sends batches of at most 512 spans
//! ([`Builder::batch_size`], `OTEL_BSP_MAX_EXPORT_BATCH_SIZE`), at least once a second
//! ([`Builder::schedule_delay`], `OTEL_BSP_SCHEDULE_DELAY`), and at once on
//! [`Handle::force_flush`] and [`Handle::shutdown`]; the spans still in threads' buffers
//! go with them, and a thread that ends hands its buffer over. The queue is bounded (2048
//! spans, [`Builder::queue_size`], `OTEL_BSP_MAX_QUEUE_SIZE`): when it is full the oldest
//! spans are dropped and counted in [`Stats`]. A span closes into a record its thread
//! filled before and got back once it was sent (or dropped), so that a thread making spans
//! allocates nothing once warm; batches are encoded straight into the request body, and
//! gzip-compressed with [`Builder::compression`] or `OTEL_EXPORTER_OTLP_COMPRESSION=gzip`.
//!
//! # When spans do not arrive
//!
//! A backend that cannot be reached (the connection fails or breaks) or that answers 429,
//! 502, 503 or 504 gets the batch again, after pauses that double from 100 ms up to 5 s,
//! each a random half to all of its length so that many senders do not retry in step, or
//! after the time its `Retry-After` asks for (seconds or a date); a batch is given up 30 s
//! after its first attempt ([`Builder::export_timeout`], `OTEL_BSP_EXPORT_TIMEOUT`). Any
//! other answer (a 4xx, a 500) is a refusal that sending again would not change: the
//! batch fails at once.
//!
//! The first failure of each kind is reported at once, in one line on standard error (or
//! to [`Builder::on_error`]), with the endpoint (its user name and password hidden) and
//! the reason; later ones are only counted:
//!
//! ```text
//! vesk-otlp: sending 512 spans to http://collector:4318/v1/traces failed: io: Connection refused (os error 111); retrying for up to 30 s, later failures are only counted
//! ```
//!
//! Shutdown waits at most its timeout (5 s by default) whether the backend is up or not.
//! Dropping the guard with spans undelivered says, in one more line, how many were
//! exported, dropped, refused and abandoned, and the last failure; a program that calls
//! [`Handle::shutdown`] itself gets the same counts as [`Stats`] instead.
//!
//! Delivery is at least once. When a request got no answer once it was sent (the
//! collector went down after reading a batch and before answering, or the answer came too
//! late), the batch is sent again, and the collector may then hold it twice; such spans
//! are counted in [`Stats::resent`].
//!
//! With `OTEL_SDK_DISABLED=true` the exporter installs nothing and sends nothing, and
//! says so once on standard error.

#![deny(unsafe_code)]
#![warn(missing_docs, missing_debug_implementations)]
// On docs.rs: items behind a feature say so.
#![cfg_attr(docsrs, feature(doc_cfg))]

mod buffer;
mod config;
mod convert;
mod encode;
mod error;
mod exporter;
mod pipeline;
pub mod proto;
mod record;
mod redact;
mod report;
mod resource;
mod transport;
mod worker;

pub use config::{builder, Builder, Compression};
pub use error::{Error, ExportError};
pub use exporter::{Exporter, Guard, Handle};
pub use pipeline::Stats;

/// Installs an exporter for `service_name` as the global default subscriber, with every
/// other setting from the environment or the defaults (see [`Builder`]). Spans are
/// sent until the returned guard is dropped.
pub fn init(service_name: &str) -> Result<Guard, Error> {
    builder().service_name(service_name).init()
}

/// The crate README's examples, compiled as doctests so that they stay true.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExamples;
