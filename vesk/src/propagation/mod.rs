//! Traces across processes: the W3C trace context headers `traceparent` and `tracestate`,
//! read from the requests a service receives and written into the requests it makes, and
//! the `baggage` that travels beside them ([`baggage`]).
//!
//! A request handler takes its parent from the request with [`extract`], given as the
//! span's `parent`, and every span below it joins the caller's trace; a client writes the
//! current span's context into the request it sends with [`inject`]:
//!
//! ```
//! use std::collections::HashMap;
//! use vesk::propagation::{extract, inject};
//!
//! /// The server side: the span's parent is the caller's span, named by the headers.
//! #[vesk::instrument(skip(headers), parent = extract(headers), fields(otel.kind = "server"))]
//! async fn handle(headers: &HashMap<String, String>, order: u64) -> u64 {
//!     stock(order) // a child of `handle`, in the caller's trace
//! }
//!
//! #[vesk::instrument]
//! fn stock(order: u64) -> u64 {
//!     order * 2
//! }
//!
//! /// The client side: the request carries this span's context.
//! #[vesk::instrument(fields(otel.kind = "client"))]
//! fn call(order: u64) -> HashMap<String, String> {
//!     let mut headers = HashMap::new();
//!     inject(&mut headers);
//!     headers
//! }
//!
//! let captured = vesk::testing::capture(|| {
//!     let headers = call(7); // in a real program, sent over the network
//!     vesk::testing::block_on(handle(&headers, 7));
//! });
//! let (client, server) = (captured.span("call"), captured.span("handle"));
//! assert_eq!(server.context.trace_id(), client.context.trace_id());
//! assert_eq!(captured.span("stock").context.trace_id(), client.context.trace_id());
//! ```
//!
//! `parent = extract(..)` takes the place of the current span as the parent: with a
//! valid `traceparent` the span continues the caller's trace (and, with the default
//! sampler, its sampling decision), and without one it starts a new trace. The same
//! [`RemoteContext`] serves `span!(parent: ..)` for spans made by hand.
//!
//! Incoming headers are read through [`Extractor`], outgoing ones written through
//! [`Injector`]: both are implemented for `HashMap<String, String>` (and, for reading, any
//! map or slice of string pairs), `Vec<(String, String)>` and, with the feature `http`,
//! `http::HeaderMap`; another library's header map takes a few lines. The same carriers
//! hold a request's W3C Baggage, the module [`baggage`].
//!
//! Input is checked as W3C trace context asks: a `traceparent` that is not valid (version
//! `ff`, an all-zero id, a field of the wrong length, a character that is not lowercase
//! hexadecimal, a missing dash, extra fields after a version `00`), or that comes more than
//! once, is ignored with its `tracestate`, and the handler's span starts a new trace; a
//! `tracestate` that is not valid (more than 32 entries, an entry that is not `key=value`
//! of the allowed characters and lengths, a key twice, more than 17 KiB) is dropped alone.
//! A later version of `traceparent` is read as far as version `00` goes. Nothing is
//! printed or logged for a request, whatever it holds.

pub mod baggage;
mod carriers;
mod traceparent;
mod tracestate;

use std::sync::Arc;

use crate::store::SpanContext;
use crate::Span;

/// The span of another process that a request names as its parent (the caller's span),
/// with that trace's `tracestate`; or none, when the request named no valid parent.
///
/// Made by [`extract`]; given as a span's parent (`#[instrument(parent = ..)]`,
/// `span!(parent: ..)`), it makes the span a child of that remote span, or a new root when
/// it is none.
#[derive(Clone, Debug, Default, PartialEq, Eq)]
pub struct RemoteContext {
    context: Option<SpanContext>,
    trace_state: Option<Arc<str>>,
}

impl RemoteContext {
    /// No remote parent: a span given it as its parent starts a new trace.
    pub fn none() -> RemoteContext {
        RemoteContext::default()
    }

    /// The remote span `context`, for parents that came by other means than W3C trace
    /// context headers.
    pub fn new(context: SpanContext) -> RemoteContext {
        let context =
            SpanContext::new(context.trace_id(), context.span_id(), context.is_sampled(), true);
        RemoteContext { context: Some(context), trace_state: None }
    }

    /// The same with the trace state `state` (a `tracestate` value), if it is valid.
    pub fn with_trace_state(mut self, state: &str) -> RemoteContext {
        let state = state.trim_matches([' ', '\t']);
        self.trace_state = self.context.and_then(|_| tracestate::accepted(state));
        self
    }

    /// The remote span's trace id, span id and sampled flag, if there is one.
    pub fn span_context(&self) -> Option<SpanContext> {
        self.context
    }

    /// The trace state that came with it, to be passed on unchanged.
    pub fn trace_state(&self) -> Option<&str> {
        self.trace_state.as_deref()
    }

    /// Whether there is no remote parent.
    pub fn is_none(&self) -> bool {
        self.context.is_none()
    }

    pub(crate) fn trace_state_arc(&self) -> Option<Arc<str>> {
        self.trace_state.clone()
    }
}

/// Incoming request headers, or anything else that finds values by name; see the
/// [module](self).
///
/// ```
/// use vesk::propagation::{extract, Extractor};
///
/// /// Headers kept as `Name: value` lines.
/// struct Lines(Vec<String>);
///
/// impl Extractor for Lines {
///     fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
///         for line in &self.0 {
///             if let Some((key, value)) = line.split_once(':') {
///                 if key.trim().eq_ignore_ascii_case(name) {
///                     each(value.trim());
///                 }
///             }
///         }
///     }
/// }
///
/// let headers = Lines(vec!["Traceparent: 00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01".into()]);
/// assert!(extract(&headers).span_context().unwrap().is_sampled());
/// ```
pub trait Extractor {
    /// Calls `each` with every value of the header `name`, in order. `name` is lowercase;
    /// header names are matched without regard to case.
    fn values(&self, name: &str, each: &mut dyn FnMut(&str));
}

/// Outgoing request headers; see the [module](self).
pub trait Injector {
    /// Sets the header `name` (lowercase) to `value`, replacing the values it had.
    fn set(&mut self, name: &'static str, value: String);
}

/// The remote parent that the headers of `carrier` name: `traceparent`, and the
/// `tracestate` that comes with it (several `tracestate` headers are one list). Invalid
/// input gives [`RemoteContext::none`], or drops only the `tracestate` when that alone is
/// invalid; see the [module](self).
pub fn extract<C: Extractor + ?Sized>(carrier: &C) -> RemoteContext {
    let (mut parent, mut count) = (None, 0);
    carrier.values("traceparent", &mut |value| {
        count += 1;
        if count == 1 {
            parent = traceparent::parse(value);
        }
    });
    let Some(context) = parent.filter(|_| count == 1) else { return RemoteContext::none() };
    let mut state = String::new();
    let mut too_long = false;
    carrier.values("tracestate", &mut |value| {
        if state.len() + value.len() >= tracestate::MAX_LEN {
            too_long = true;
        } else {
            if !state.is_empty() {
                state.push(',');
            }
            state.push_str(value);
        }
    });
    let state = state.trim_matches([' ', '\t', ',']);
    let trace_state = if too_long { None } else { tracestate::accepted(state) };
    RemoteContext { context: Some(context), trace_state }
}

/// Writes the current span's context into `carrier`: `traceparent` (version `00`, the
/// span's trace id and span id, its sampled flag) and the `tracestate` its trace brought
/// from another process, unchanged. Outside every span nothing is written.
pub fn inject<C: Injector + ?Sized>(carrier: &mut C) {
    inject_from(&Span::current(), carrier)
}

/// Writes the context of `span` into `carrier`, as [`inject`] does for the current span;
/// nothing for a disabled span.
pub fn inject_from<C: Injector + ?Sized>(span: &Span, carrier: &mut C) {
    let Some(context) = span.context() else { return };
    carrier.set("traceparent", traceparent::format(&context));
    if let Some(state) = span.trace_state() {
        carrier.set("tracestate", state.to_owned());
    }
}

#[cfg(test)]
mod tests;
