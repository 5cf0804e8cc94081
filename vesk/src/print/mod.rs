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
//!   ([`with_timestamps`](Printer::with_timestamps));
//! - ends the lines of spans and of events in a span with the span's trace and span
//!   ids, as every other output shows them: `trace_id=4bf9…4736 span_id=00f0…02b7`
//!   ([`with_ids`](Printer::with_ids)).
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

use std::fmt::{self, Write as _};
use std::io::{self, IsTerminal, Write};
use std::sync::{Mutex, MutexGuard};

use crate::dispatch::Dispatch;
use crate::field::ValueSet;
use crate::filter::Filter;
use crate::store::{Output, SpanView, Store};
use crate::subscriber::Event;
use crate::timestamp::Timestamp;
use crate::timing::Short;
use crate::{Level, LevelFilter};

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
    ids: bool,
    color: Color,
    /// Whether the output is standard error; decides [`Color::Auto`].
    to_stderr: bool,
    /// What `color` resolved to for this output.
    ansi: bool,
    state: Mutex<State>,
}

struct State {
    out: Box<dyn Write + Send>,
    /// The line being written, kept to reuse its memory.
    line: String,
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
            .field("ids", &self.ids)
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
            ids: false,
            color: Color::Auto,
            to_stderr: true,
            ansi: false,
            state: Mutex::new(State { out: Box::new(io::stderr()), line: String::new() }),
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

    /// Whether to end the line of a span, and of an event in a span, with the span's
    /// `trace_id=` and `span_id=` (hexadecimal, as the JSON lines and the exporter
    /// have them).
    pub fn with_ids(mut self, ids: bool) -> Printer {
        self.ids = ids;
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

/// Appends ` trace_id=… span_id=…` of `span`.
fn push_ids(line: &mut String, span: &SpanView<'_>) {
    let context = span.context();
    let _ = write!(line, " trace_id={} span_id={}", context.trace_id(), context.span_id());
}

impl From<Printer> for Dispatch {
    fn from(printer: Printer) -> Dispatch {
        Dispatch::new(Store::new().with(printer))
    }
}

impl Output for Printer {
    fn filter(&self) -> Option<&Filter> {
        Some(&self.filter)
    }

    fn wants_timings(&self) -> bool {
        self.span_close
    }

    fn wants_enter_exit(&self) -> bool {
        false
    }

    fn on_new_span(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let metadata = span.metadata();
        FieldText::with(values, |fields| {
            let mut state = self.lock();
            self.write_line(
                &mut state,
                metadata.level(),
                metadata.target(),
                span.depth(),
                |line| {
                    line.push_str(metadata.name());
                    if !fields.is_empty() {
                        line.push('{');
                        fields.write_to(line);
                        line.push('}');
                    }
                    if self.ids {
                        push_ids(line, span);
                    }
                },
            );
        });
    }

    fn on_record(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let metadata = span.metadata();
        FieldText::with(values, |fields| {
            let mut state = self.lock();
            self.write_line(
                &mut state,
                metadata.level(),
                metadata.target(),
                span.depth(),
                |line| {
                    line.push_str(metadata.name());
                    line.push_str(": recorded ");
                    fields.write_to(line);
                },
            );
        });
    }

    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let metadata = event.metadata();
        FieldText::with(event.values(), |fields| {
            let mut state = self.lock();
            let depth = span.map_or(0, |span| span.depth() + 1);
            self.write_line(&mut state, metadata.level(), metadata.target(), depth, |line| {
                // Name the span too: the indentation alone is ambiguous when the lines of
                // concurrent tasks interleave.
                if let Some(span) = span {
                    line.push_str(span.name());
                    line.push_str(": ");
                }
                fields.write_to(line);
                if let Some(span) = span.filter(|_| self.ids) {
                    push_ids(line, span);
                }
            });
        });
    }

    fn on_close(&self, span: &SpanView<'_>) {
        if !self.span_close {
            return;
        }
        let Some((busy, idle)) = span.busy_idle() else { return };
        let metadata = span.metadata();
        let mut state = self.lock();
        self.write_line(&mut state, metadata.level(), metadata.target(), span.depth(), |line| {
            let _ = write!(
                line,
                "{}: closed time.busy={} time.idle={}",
                metadata.name(),
                Short(busy),
                Short(idle)
            );
        });
    }
}
