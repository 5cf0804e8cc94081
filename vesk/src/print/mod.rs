//! A subscriber that prints spans and events for people, to standard error.
//!
//! Each new span prints its name and fields; each event prints the name of its
//! span, its message and its fields; both are indented by their depth in the
//! span tree, so nesting shows at a glance. Every line starts with the level and the
//! target:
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
//! On request the printer also
//! - takes [filter directives](crate::filter) instead of one level
//!   ([`with_filter`](Printer::with_filter));
//! - writes a line when a span closes, with the time it was busy (entered) and
//!   idle (alive but not entered): `checkout: closed time.busy=1.2ms
//!   time.idle=40µs` ([`with_span_close`](Printer::with_span_close));
//! - starts each line with an RFC 3339 timestamp in UTC, to the millisecond
//!   ([`with_timestamps`](Printer::with_timestamps)).
//!
//! Levels are in colour when the printer writes to a terminal, never when `NO_COLOR`
//! is set, `TERM` is `dumb` or the output is a file or a pipe, unless `CLICOLOR_FORCE`
//! asks for colour (see [`Color`]).
//!
//! ```
//! use vesk::filter::Filter;
//! use vesk::print::Printer;
//! let filter: Filter = "info,shop::db=debug".parse().unwrap();
//! let printer = Printer::new().with_filter(filter).with_span_close(true);
//! vesk::dispatch::with_default(printer, || {
//!     let span = vesk::info_span!(target: "shop", "checkout", user = "ada");
//!     let _entered = span.enter();
//!     vesk::info!(target: "shop", "looking up prices");
//!     vesk::debug!(target: "shop", "not printed: `shop` is at info");
//! });
//! ```

use std::collections::HashMap;
use std::fmt::{self, Write as _};
use std::io::{self, IsTerminal, Write};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Mutex, MutexGuard};

use crate::field::ValueSet;
use crate::filter::Filter;
use crate::subscriber::{Attributes, Event};
use crate::timestamp::Timestamp;
use crate::timing::{Clocks, Short};
use crate::{Id, Level, LevelFilter, Metadata, Subscriber};

mod color;
mod from_env;
pub(crate) mod text;

pub use color::Color;
pub use from_env::{init, InitError};
use text::FieldText;

/// Prints spans and events, one line each, to standard error or another writer.
pub struct Printer {
    filter: Filter,
    span_close: bool,
    timestamps: bool,
    color: Color,
    /// Whether the output is standard error; decides [`Color::Auto`].
    to_stderr: bool,
    /// What `color` resolved to for this output.
    ansi: bool,
    next_id: AtomicU64,
    state: Mutex<State>,
}

struct State {
    out: Box<dyn Write + Send>,
    spans: HashMap<Id, SpanInfo>,
    /// Kept only when closing spans are printed.
    clocks: Clocks,
    /// The line being written, kept to reuse its memory.
    line: String,
}

struct SpanInfo {
    name: &'static str,
    target: &'static str,
    level: Level,
    depth: usize,
}

impl Default for Printer {
    fn default() -> Printer {
        Printer::new()
    }
}

impl fmt::Debug for Printer {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Printer")
            .field("filter", &self.filter)
            .field("span_close", &self.span_close)
            .field("timestamps", &self.timestamps)
            .field("color", &self.color)
            .finish_non_exhaustive()
    }
}

impl Printer {
    /// A printer of every level, writing to standard error.
    pub fn new() -> Printer {
        let mut printer = Printer {
            filter: Filter::new(LevelFilter::TRACE),
            span_close: false,
            timestamps: false,
            color: Color::Auto,
            to_stderr: true,
            ansi: false,
            next_id: AtomicU64::new(1),
            state: Mutex::new(State {
                out: Box::new(io::stderr()),
                spans: HashMap::new(),
                clocks: Clocks::default(),
                line: String::new(),
            }),
        };
        printer.resolve_color();
        printer
    }

    /// Prints only what `filter` lets through, at every target.
    pub fn with_max_level(self, filter: impl Into<LevelFilter>) -> Printer {
        self.with_filter(Filter::new(filter.into()))
    }

    /// Prints only what `filter` lets through: a [`Filter`] of directives, or a
    /// level.
    pub fn with_filter(mut self, filter: impl Into<Filter>) -> Printer {
        self.filter = filter.into();
        self
    }

    /// Writes to `out` instead of standard error.
    pub fn with_writer(mut self, out: impl Write + Send + 'static) -> Printer {
        self.state_mut().out = Box::new(out);
        self.to_stderr = false;
        self.resolve_color();
        self
    }

    /// Whether to write a line when a span closes, with its busy and idle time.
    pub fn with_span_close(mut self, span_close: bool) -> Printer {
        self.span_close = span_close;
        self
    }

    /// Whether to start every line with the time, in RFC 3339 and UTC, to the
    /// millisecond (`2024-05-06T12:53:20.123Z`).
    pub fn with_timestamps(mut self, timestamps: bool) -> Printer {
        self.timestamps = timestamps;
        self
    }

    /// Whether to write levels in colour; [`Color::Auto`] by default.
    pub fn with_color(mut self, color: Color) -> Printer {
        self.color = color;
        self.resolve_color();
        self
    }

    fn resolve_color(&mut self) {
        let terminal = self.to_stderr && io::stderr().is_terminal();
        self.ansi = self.color.resolve(self.to_stderr, terminal, &color::ColorEnv::from_process());
    }

    fn state_mut(&mut self) -> &mut State {
        self.state.get_mut().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // Every update of the state is complete before anything can panic.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Writes one line: the timestamp, level, target and indentation, then
    /// whatever `text` appends.
    fn write_line(
        &self,
        state: &mut State,
        level: Level,
        target: &str,
        depth: usize,
        text: impl FnOnce(&mut String),
    ) {
        let mut line = std::mem::take(&mut state.line);
        line.clear();
        if self.timestamps {
            let _ = write!(line, "{} ", Timestamp::now());
        }
        // Pieces are pushed rather than formatted: this runs for every line.
        let padded = match level {
            Level::TRACE => "TRACE",
            Level::DEBUG => "DEBUG",
            Level::INFO => " INFO",
            Level::WARN => " WARN",
            _ => "ERROR",
        };
        if self.ansi {
            line.push_str(color::start(level));
            line.push_str(padded);
            line.push_str(color::RESET);
        } else {
            line.push_str(padded);
        }
        line.push(' ');
        line.push_str(target);
        line.push_str(": ");
        line.extend(std::iter::repeat(' ').take(depth * 2));
        text(&mut line);
        line.push('\n');
        // A printer that cannot write has nowhere to report it; drop the line.
        let _ = state.out.write_all(line.as_bytes());
        state.line = line;
    }
}

impl Subscriber for Printer {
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
        FieldText::with(span.values(), |fields| {
            let mut state = self.lock();
            let depth = span
                .parent()
                .id()
                .and_then(|parent| state.spans.get(&parent))
                .map_or(0, |parent| parent.depth + 1);
            self.write_line(&mut state, metadata.level(), metadata.target(), depth, |line| {
                line.push_str(metadata.name());
                if !fields.is_empty() {
                    line.push('{');
                    fields.write_to(line);
                    line.push('}');
                }
            });
            let info = SpanInfo {
                name: metadata.name(),
                target: metadata.target(),
                level: metadata.level(),
                depth,
            };
            state.spans.insert(id, info);
            if self.span_close {
                state.clocks.start(id);
            }
        });
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        FieldText::with(values, |fields| {
            let mut state = self.lock();
            let Some(info) = state.spans.get(span) else {
                return;
            };
            let (name, target, level, depth) = (info.name, info.target, info.level, info.depth);
            self.write_line(&mut state, level, target, depth, |line| {
                line.push_str(name);
                line.push_str(": recorded ");
                fields.write_to(line);
            });
        });
    }

    fn record_follows_from(&self, _span: &Id, _follows: &Id) {}

    fn event(&self, event: &Event<'_>) {
        let metadata = event.metadata();
        FieldText::with(event.values(), |fields| {
            let mut state = self.lock();
            // Name the span too: the indentation alone is ambiguous when the lines of
            // concurrent tasks interleave.
            let parent = event.parent().id().and_then(|id| state.spans.get(&id));
            let (span_name, depth) =
                parent.map_or((None, 0), |span| (Some(span.name), span.depth + 1));
            self.write_line(&mut state, metadata.level(), metadata.target(), depth, |line| {
                if let Some(name) = span_name {
                    line.push_str(name);
                    line.push_str(": ");
                }
                fields.write_to(line);
            });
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
        let Some(info) = state.spans.remove(span) else {
            return;
        };
        if let Some((busy, idle)) = state.clocks.stop(span) {
            self.write_line(&mut state, info.level, info.target, info.depth, |line| {
                let _ = write!(
                    line,
                    "{}: closed time.busy={} time.idle={}",
                    info.name,
                    Short(busy),
                    Short(idle)
                );
            });
        }
    }
}
