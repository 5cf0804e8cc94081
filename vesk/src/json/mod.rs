//! A subscriber that writes JSON lines: one JSON object per line for each event,
//! and on request for each closed span, for log tooling to read (feature `json`).
//!
//! An event's object holds `timestamp` (RFC 3339, UTC, milliseconds), `level`,
//! `target`, `message` (when it has one), `fields` and `spans`, the enclosing
//! spans with their `name` and `fields`, innermost last:
//!
//! ```text
//! {"timestamp":"2024-05-06T12:53:20.123Z","level":"ERROR","target":"shop","message":"no price","fields":{"item":"mango","code":7},"spans":[{"name":"checkout","fields":{"user":"ada"}},{"name":"price","fields":{}}]}
//! ```
//!
//! With [`with_span_close`](JsonLines::with_span_close), a closed span writes an
//! object with `span` (its `name` and `fields`), the `spans` around it, and
//! `busy_ns` and `idle_ns`: the nanoseconds it was entered, and alive but not
//! entered.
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

use std::collections::HashMap;
use std::fmt;
use std::io::{self, Write};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Mutex, MutexGuard};

use serde::ser::{SerializeMap, Serializer as _};
use serde_json::ser::CompactFormatter;

use crate::field::ValueSet;
use crate::filter::Filter;
use crate::subscriber::{Attributes, Event};
use crate::timestamp::Timestamp;
use crate::timing::Clocks;
use crate::{Id, Level, LevelFilter, Metadata, Subscriber};

mod values;

use values::Fields;

/// Writes JSON lines for events (and closed spans) to standard error or another
/// writer; see the [module](self).
pub struct JsonLines {
    filter: Filter,
    span_close: bool,
    next_id: AtomicU64,
    state: Mutex<State>,
}

struct State {
    out: Box<dyn Write + Send>,
    spans: HashMap<Id, SpanData>,
    /// Kept only when closing spans are written.
    clocks: Clocks,
    /// The line being written, kept to reuse its memory.
    line: Vec<u8>,
}

struct SpanData {
    name: &'static str,
    target: &'static str,
    level: Level,
    parent: Option<Id>,
    fields: Fields,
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
            next_id: AtomicU64::new(1),
            state: Mutex::new(State {
                out: Box::new(io::stderr()),
                spans: HashMap::new(),
                clocks: Clocks::default(),
                line: Vec::new(),
            }),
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

/// The enclosing spans of `parent`, outermost first.
fn context(spans: &HashMap<Id, SpanData>, mut parent: Option<Id>) -> Vec<&SpanData> {
    let mut chain = Vec::new();
    // Bounded by the number of live spans, so a broken chain cannot loop.
    while let Some(span) = parent.and_then(|id| spans.get(&id)) {
        if chain.len() >= spans.len() {
            break;
        }
        chain.push(span);
        parent = span.parent;
    }
    chain.reverse();
    chain
}

/// A span as an element of `spans` or as the `span` of a closing object.
struct SpanObject<'a>(&'a SpanData);

impl serde::Serialize for SpanObject<'_> {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut map = serializer.serialize_map(Some(2))?;
        map.serialize_entry("name", self.0.name)?;
        map.serialize_entry("fields", &self.0.fields)?;
        map.end()
    }
}

/// Spans written as a JSON array.
struct SpanList<'a>(&'a [&'a SpanData]);

impl serde::Serialize for SpanList<'_> {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_seq(self.0.iter().map(|span| SpanObject(span)))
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

/// Writes one object as a line: the common keys, then whatever `rest` adds.
fn write_line(
    state: &mut State,
    level: Level,
    target: &str,
    rest: impl FnOnce(&mut Object<'_>, &HashMap<Id, SpanData>) -> Result<(), serde_json::Error>,
) {
    let mut line = std::mem::take(&mut state.line);
    line.clear();
    let written = (|| {
        let mut serializer = serde_json::Serializer::new(&mut line);
        let mut map = serializer.serialize_map(None)?;
        map.serialize_entry("timestamp", &Text(Timestamp::now()))?;
        map.serialize_entry("level", level.as_str())?;
        map.serialize_entry("target", target)?;
        rest(&mut map, &state.spans)?;
        map.end()
    })();
    if written.is_ok() {
        line.push(b'\n');
        // A subscriber that cannot write has nowhere to report it; drop the line.
        let _ = state.out.write_all(&line);
    }
    state.line = line;
}

impl Subscriber for JsonLines {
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
        let metadata = span.metadata();
        let id = Id::from_u64(self.next_id.fetch_add(1, Ordering::Relaxed));
        let data = SpanData {
            name: metadata.name(),
            target: metadata.target(),
            level: metadata.level(),
            parent: span.parent().id(),
            fields: Fields::of(span.values()),
        };
        let mut state = self.lock();
        state.spans.insert(id, data);
        if self.span_close {
            state.clocks.start(id);
        }
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        // Formatted before the lock is taken: a value's formatting may record too.
        let recorded = Fields::of(values);
        if let Some(data) = self.lock().spans.get_mut(span) {
            data.fields.merge(recorded);
        }
    }

    fn record_follows_from(&self, _span: &Id, _follows: &Id) {}

    fn event(&self, event: &Event<'_>) {
        let metadata = event.metadata();
        let mut fields = Fields::of(event.values());
        let message = fields.take_message();
        let mut state = self.lock();
        write_line(&mut state, metadata.level(), metadata.target(), |map, spans| {
            if let Some(message) = &message {
                map.serialize_entry("message", message)?;
            }
            map.serialize_entry("fields", &fields)?;
            map.serialize_entry("spans", &SpanList(&context(spans, event.parent().id())))
        });
    }

    fn enter(&self, span: &Id) {
        if self.span_close {
            self.lock().clocks.enter(span);
        }
    }

    fn exit(&self, span: &Id) {
        if self.span_close {
            self.lock().clocks.exit(span);
        }
    }

    fn close_span(&self, span: &Id) {
        let mut state = self.lock();
        let Some(data) = state.spans.remove(span) else {
            return;
        };
        if let Some((busy, idle)) = state.clocks.stop(span) {
            write_line(&mut state, data.level, data.target, |map, spans| {
                map.serialize_entry("span", &SpanObject(&data))?;
                map.serialize_entry("spans", &SpanList(&context(spans, data.parent)))?;
                map.serialize_entry(
                    "busy_ns",
                    &u64::try_from(busy.as_nanos()).unwrap_or(u64::MAX),
                )?;
                map.serialize_entry("idle_ns", &u64::try_from(idle.as_nanos()).unwrap_or(u64::MAX))
            });
        }
    }
}
