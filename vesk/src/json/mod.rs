//! A subscriber that writes JSON lines: one JSON object per line for each event,
//! and on request for each closed span, for log tooling to read (feature `json`).
//!
//! An event's object holds `timestamp` (RFC 3339, UTC, milliseconds), `level`,
//! `target`, `message` (when it has one), `fields` and `spans`, the enclosing
//! spans with their `name` and `fields`, innermost last, and, inside a span, the
//! span's `trace_id` and `span_id` (hexadecimal), the form log shippers use to join
//! logs to traces, the same ids the printer and the exporter show:
//!
//! ```text
//! {"timestamp":"2024-05-06T12:53:20.123Z","level":"ERROR","target":"shop","message":"no price","fields":{"item":"mango","code":7},"spans":[{"name":"checkout","fields":{"user":"ada"}},{"name":"price","fields":{}}],"trace_id":"4bf92f3577b34da6a3ce929d0e0e4736","span_id":"00f067aa0ba902b7"}
//! ```
//!
//! With [`with_span_close`](JsonLines::with_span_close), a closed span writes an
//! object with `span` (its `name` and `fields`), the `spans` around it, its
//! `trace_id` and `span_id`, and `busy_ns` and `idle_ns`: the nanoseconds it was
//! entered, and alive but not entered.
//!
//! Integers, floats, booleans and strings stay typed; values recorded through
//! `Debug` or `Display` become strings. Integers beyond 64 bits, and floats
//! without a JSON number (NaN, infinities), are written as text.
//!
//! ```
//! use vesk::json::JsonLines;
//! let lines = JsonLines::new().with_writer(std::io::sink()).with_span_close(true);
//! vesk::dispatch::with_default(lines, || {
//!     let span = vesk::info_span!("checkout", user = "ada");
//!     let _entered = span.enter();
//!     vesk::warn!(total = 4u32, "paid");
//! });
//! ```

use std::fmt;
use std::io::{self, Write};
use std::sync::{Mutex, MutexGuard};

use serde::ser::{SerializeMap, Serializer as _};
use serde_json::ser::CompactFormatter;

use crate::dispatch::Dispatch;
use crate::filter::Filter;
use crate::store::{Output, SpanHandle, SpanView, Store};
use crate::subscriber::Event;
use crate::timestamp::Timestamp;
use crate::{Level, LevelFilter};

mod values;

use values::Fields;

/// Writes JSON lines for events (and closed spans) to standard error or another
/// writer; see the [module](self).
pub struct JsonLines {
    filter: Filter,
    span_close: bool,
    state: Mutex<State>,
}

struct State {
    out: Box<dyn Write + Send>,
    /// The line being written, kept to reuse its memory.
    line: Vec<u8>,
}

impl Default for JsonLines {
    fn default() -> JsonLines {
        JsonLines::new()
    }
}

impl fmt::Debug for JsonLines {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("JsonLines")
            .field("filter", &self.filter)
            .field("span_close", &self.span_close)
            .finish_non_exhaustive()
    }
}

impl JsonLines {
    /// JSON lines of every level, written to standard error.
    pub fn new() -> JsonLines {
        JsonLines {
            filter: Filter::new(LevelFilter::TRACE),
            span_close: false,
            state: Mutex::new(State { out: Box::new(io::stderr()), line: Vec::new() }),
        }
    }

    /// Writes only what `filter` lets through: a [`Filter`] of directives, or a
    /// level.
    pub fn with_filter(mut self, filter: impl Into<Filter>) -> JsonLines {
        self.filter = filter.into();
        self
    }

    /// Writes only what `filter` lets through, at every target.
    pub fn with_max_level(self, filter: impl Into<LevelFilter>) -> JsonLines {
        self.with_filter(Filter::new(filter.into()))
    }

    /// Writes to `out`, such as a file, instead of standard error.
    pub fn with_writer(mut self, out: impl Write + Send + 'static) -> JsonLines {
        self.state.get_mut().unwrap_or_else(|poisoned| poisoned.into_inner()).out = Box::new(out);
        self
    }

    /// Whether to write an object when a span closes, with its busy and idle time.
    pub fn with_span_close(mut self, span_close: bool) -> JsonLines {
        self.span_close = span_close;
        self
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Every update of the state is complete before anything can panic.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }
}

/// A span as an element of `spans` or as the `span` of a closing object.
struct SpanObject<'a>(&'a SpanView<'a>);

impl serde::Serialize for SpanObject<'_> {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut map = serializer.serialize_map(Some(2))?;
        map.serialize_entry("name", self.0.name())?;
        map.serialize_entry("fields", &Fields::of_span(self.0))?;
        map.end()
    }
}

/// The spans `scope`, then `last`, written as a JSON array.
struct SpanList<'a>(&'a [SpanHandle<'a>], Option<&'a SpanView<'a>>);

impl serde::Serialize for SpanList<'_> {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use serde::ser::SerializeSeq;
        let mut seq = serializer.serialize_seq(None)?;
        for span in self.0 {
            seq.serialize_element(&SpanObject(&span.view()))?;
        }
        if let Some(last) = self.1 {
            seq.serialize_element(&SpanObject(last))?;
        }
        seq.end()
    }
}

/// A value written as the JSON string of its `Display`, without an allocation.
struct Text<T>(T);

impl<T: fmt::Display> serde::Serialize for Text<T> {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_str(&self.0)
    }
}

/// The object of a line while it is written.
type Object<'a> = serde_json::ser::Compound<'a, &'a mut Vec<u8>, CompactFormatter>;

/// Writes the `trace_id` and `span_id` of `span`.
fn ids(map: &mut Object<'_>, span: &SpanView<'_>) -> Result<(), serde_json::Error> {
    let context = span.context();
    map.serialize_entry("trace_id", &Text(context.trace_id()))?;
    map.serialize_entry("span_id", &Text(context.span_id()))
}

/// Writes one object as a line: the common keys, then whatever `rest` adds.
fn write_line(
    state: &mut State,
    level: Level,
    target: &str,
    rest: impl FnOnce(&mut Object<'_>) -> Result<(), serde_json::Error>,
) {
    let mut line = std::mem::take(&mut state.line);
    line.clear();
    let written = (|| {
        let mut serializer = serde_json::Serializer::new(&mut line);
        let mut map = serializer.serialize_map(None)?;
        map.serialize_entry("timestamp", &Text(Timestamp::now()))?;
        map.serialize_entry("level", level.as_str())?;
        map.serialize_entry("target", target)?;
        rest(&mut map)?;
        map.end()
    })();
    if written.is_ok() {
        line.push(b'\n');
        // A subscriber that cannot write has nowhere to report it; drop the line.
        let _ = state.out.write_all(&line);
    }
    state.line = line;
}

impl From<JsonLines> for Dispatch {
    fn from(lines: JsonLines) -> Dispatch {
        Dispatch::new(Store::new().with(lines))
    }
}

impl Output for JsonLines {
    fn filter(&self) -> Option<&Filter> {
        Some(&self.filter)
    }

    fn wants_timings(&self) -> bool {
        self.span_close
    }

    fn wants_enter_exit(&self) -> bool {
        false
    }

    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let metadata = event.metadata();
        let mut fields = Fields::of(event.values());
        let message = fields.take_message();
        // Read before the lock is taken: the spans' fields have locks of their own.
        let scope = span.map(SpanView::scope).unwrap_or_default();
        let mut state = self.lock();
        write_line(&mut state, metadata.level(), metadata.target(), |map| {
            if let Some(message) = &message {
                map.serialize_entry("message", message)?;
            }
            map.serialize_entry("fields", &fields)?;
            map.serialize_entry("spans", &SpanList(&scope, span))?;
            match span {
                Some(span) => ids(map, span),
                None => Ok(()),
            }
        });
    }

    fn on_close(&self, span: &SpanView<'_>) {
        if !self.span_close {
            return;
        }
        let Some((busy, idle)) = span.busy_idle() else { return };
        let scope = span.scope();
        let metadata = span.metadata();
        let mut state = self.lock();
        write_line(&mut state, metadata.level(), metadata.target(), |map| {
            map.serialize_entry("span", &SpanObject(span))?;
            map.serialize_entry("spans", &SpanList(&scope, None))?;
            ids(map, span)?;
            map.serialize_entry("busy_ns", &u64::try_from(busy.as_nanos()).unwrap_or(u64::MAX))?;
            map.serialize_entry("idle_ns", &u64::try_from(idle.as_nanos()).unwrap_or(u64::MAX))
        });
    }
}
