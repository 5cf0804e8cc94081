//! A subscriber that prints spans and events for people, to standard error.
//!
//! Each new span prints its name and fields; each event prints the name of its
//! span, its message and its fields; both are indented by their depth in the
//! span tree, so nesting shows at a glance. Every line starts with the level and the target:
//!
//! ```text
//!  INFO shop: checkout{user="ada" items=["tea", "mango"]}
//! DEBUG shop:   price{item="tea"}
//! DEBUG shop:     price: return=4
//! DEBUG shop:   price{item="mango"}
//! ERROR shop:     price: error=no price for mango
//!  INFO shop: checkout: recorded total=4
//!  INFO shop: checkout done total=4
//! ```
//!
//! Strings are quoted, values recorded through `Debug` or `Display` are shown
//! formatted, and a message comes first, without its field name. A value
//! recorded later with [`Span::record`](crate::Span::record) gets a
//! `recorded` line of its own.
//!
//! ```
//! use vesk::print::Printer;
//! use vesk::LevelFilter;
//! let printer = Printer::new().with_max_level(LevelFilter::DEBUG);
//! vesk::dispatch::with_default(printer, || {
//!     let span = vesk::info_span!("checkout", user = "ada");
//!     let _entered = span.enter();
//!     vesk::info!("looking up prices");
//! });
//! ```

use std::collections::HashMap;
use std::fmt::{self, Write as _};
use std::io::{self, Write};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::Mutex;

use crate::dispatch::{self, SetGlobalDefaultError};
use crate::field::{Field, ValueSet, Visit};
use crate::subscriber::{Attributes, Event};
use crate::{Id, Level, LevelFilter, Metadata, Subscriber};

/// Prints spans and events, one line each, to standard error or another writer.
pub struct Printer {
    filter: LevelFilter,
    next_id: AtomicU64,
    state: Mutex<State>,
}

struct State {
    out: Box<dyn Write + Send>,
    spans: HashMap<Id, SpanInfo>,
}

struct SpanInfo {
    name: &'static str,
    target: &'static str,
    level: Level,
    parent: Option<Id>,
}

impl Default for Printer {
    fn default() -> Printer {
        Printer::new()
    }
}

impl fmt::Debug for Printer {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Printer").field("filter", &self.filter).finish()
    }
}

/// Makes a [`Printer`] of every level, writing to standard error, the global
/// default subscriber.
pub fn init() -> Result<(), SetGlobalDefaultError> {
    dispatch::set_global_default(Printer::new())
}

impl Printer {
    /// A printer of every level, writing to standard error.
    pub fn new() -> Printer {
        Printer {
            filter: LevelFilter::TRACE,
            next_id: AtomicU64::new(1),
            state: Mutex::new(State { out: Box::new(io::stderr()), spans: HashMap::new() }),
        }
    }

    /// Prints only what `filter` lets through.
    pub fn with_max_level(mut self, filter: impl Into<LevelFilter>) -> Printer {
        self.filter = filter.into();
        self
    }

    /// Writes to `out` instead of standard error.
    pub fn with_writer(mut self, out: impl Write + Send + 'static) -> Printer {
        let state = self.state.get_mut().unwrap_or_else(|poisoned| poisoned.into_inner());
        state.out = Box::new(out);
        self
    }

    fn lock(&self) -> std::sync::MutexGuard<'_, State> {
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }
}

impl State {
    /// The nesting depth of a span or event whose parent is `parent`.
    fn depth(&self, mut parent: Option<Id>) -> usize {
        let mut depth = 0;
        // Bounded by the number of live spans, so a broken chain cannot loop.
        while let Some(info) = parent.and_then(|id| self.spans.get(&id)) {
            depth += 1;
            if depth > self.spans.len() {
                break;
            }
            parent = info.parent;
        }
        depth
    }

    fn write_line(&mut self, level: Level, target: &str, depth: usize, text: &str) {
        let line = format!("{level:>5} {target}: {:indent$}{text}\n", "", indent = depth * 2);
        // A printer that cannot write has nowhere to report it; drop the line.
        let _ = self.out.write_all(line.as_bytes());
    }
}

/// Formats fields as `name=value` pairs separated by spaces, the message first.
#[derive(Default)]
struct FieldText {
    message: String,
    fields: String,
}

impl FieldText {
    fn of(values: &ValueSet<'_>) -> FieldText {
        let mut text = FieldText::default();
        values.record(&mut text);
        text
    }

    fn joined(&self) -> String {
        match (self.message.is_empty(), self.fields.is_empty()) {
            (false, false) => format!("{} {}", self.message, self.fields),
            (false, true) => self.message.clone(),
            _ => self.fields.clone(),
        }
    }

    fn push(&mut self, field: &Field, value: fmt::Arguments<'_>) {
        if field.name() == "message" {
            let _ = self.message.write_fmt(value);
            return;
        }
        if !self.fields.is_empty() {
            self.fields.push(' ');
        }
        let _ = write!(self.fields, "{}={}", field.name(), value);
    }
}

impl Visit for FieldText {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.push(field, format_args!("{value:?}"))
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.push(field, format_args!("{value}"))
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        if field.name() == "message" {
            self.push(field, format_args!("{value}"))
        } else {
            self.push(field, format_args!("{value:?}"))
        }
    }
}

impl Subscriber for Printer {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.filter.allows(metadata.level())
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        Some(self.filter)
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let metadata = span.metadata();
        let id = Id::from_u64(self.next_id.fetch_add(1, Ordering::Relaxed));
        let fields = FieldText::of(span.values()).joined();
        let text = if fields.is_empty() {
            metadata.name().to_owned()
        } else {
            format!("{}{{{}}}", metadata.name(), fields)
        };
        let parent = span.parent().id();
        let mut state = self.lock();
        let depth = state.depth(parent);
        state.write_line(metadata.level(), metadata.target(), depth, &text);
        state.spans.insert(
            id,
            SpanInfo {
                name: metadata.name(),
                target: metadata.target(),
                level: metadata.level(),
                parent,
            },
        );
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        let fields = FieldText::of(values).joined();
        let mut state = self.lock();
        let Some(info) = state.spans.get(span) else {
            return;
        };
        let (name, target, level, parent) = (info.name, info.target, info.level, info.parent);
        let depth = state.depth(parent);
        state.write_line(level, target, depth, &format!("{name}: recorded {fields}"));
    }

    fn record_follows_from(&self, _span: &Id, _follows: &Id) {}

    fn event(&self, event: &Event<'_>) {
        let metadata = event.metadata();
        let mut text = FieldText::of(event.values()).joined();
        let parent = event.parent().id();
        let mut state = self.lock();
        // Name the span too: the indentation alone is ambiguous when the lines of
        // concurrent tasks interleave.
        if let Some(span) = parent.and_then(|id| state.spans.get(&id)) {
            text = format!("{}: {}", span.name, text);
        }
        let depth = state.depth(parent);
        state.write_line(metadata.level(), metadata.target(), depth, &text);
    }

    fn enter(&self, _span: &Id) {}

    fn exit(&self, _span: &Id) {}

    fn close_span(&self, span: &Id) {
        self.lock().spans.remove(span);
    }
}
