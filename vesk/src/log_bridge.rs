//! The bridge to the `log` facade (feature `log`): what most Rust crates log
//! through, so that a program with only a `log` logger installed (`env_logger`,
//! for example) sees the events of its instrumented functions too.
//!
//! - Every event that `log` is enabled for becomes a `log` record with the same
//!   level and target, whose message is the names of the enclosing spans, the
//!   event's message and its fields: `checkout:price: no price item="mango"`.
//! - Entering and leaving a span is reported at `TRACE` under the target
//!   [`SPAN_TARGET`] (`-> checkout`, `<- checkout`), so that it is easy to
//!   filter out.
//! - [`if_log_enabled!`](crate::if_log_enabled) takes its first block exactly
//!   when `log` is enabled at its level for the calling module.
//!
//! Spans and events reach both a `vesk` subscriber and `log` when both want them,
//! once through each.

use std::fmt::{self, Write as _};
use std::sync::atomic::{AtomicBool, Ordering};

use log::kv;

use crate::field::{Field, Value, ValueSet, Visit};
use crate::print::text::FieldText;
use crate::store::record::Record;
use crate::{span, Level, Metadata};

/// The target of the records that report entering and leaving spans.
pub const SPAN_TARGET: &str = "vesk::span";

static IDS_IN_TEXT: AtomicBool = AtomicBool::new(false);

/// Whether bridged events end their text with the innermost span's `trace_id=` and
/// `span_id=` (off by default; the key-values always carry them).
///
/// ```
/// vesk::log_bridge::set_ids_in_text(true);
/// # vesk::log_bridge::set_ids_in_text(false);
/// ```
pub fn set_ids_in_text(on: bool) {
    IDS_IN_TEXT.store(on, Ordering::Relaxed);
}

fn to_log(level: Level) -> log::Level {
    match level {
        Level::TRACE => log::Level::Trace,
        Level::DEBUG => log::Level::Debug,
        Level::INFO => log::Level::Info,
        Level::WARN => log::Level::Warn,
        _ => log::Level::Error,
    }
}

/// Whether the installed `log` logger is enabled at `level` for `target`: its
/// global maximum first, one comparison, then the logger itself.
#[inline(always)]
pub(crate) fn enabled(level: Level, target: &str) -> bool {
    let level = to_log(level);
    level <= log::max_level() && logger_enabled(level, target)
}

/// Whether the bridge keeps a span of `target`: when the logger takes some record of
/// the target (its errors, at least), so that the span is there as context of the
/// events inside it, whatever the logger's level for the span itself.
#[inline(always)]
pub(crate) fn wants_span(target: &str) -> bool {
    log::max_level() != log::LevelFilter::Off && logger_enabled(log::Level::Error, target)
}

#[inline(never)]
fn logger_enabled(level: log::Level, target: &str) -> bool {
    log::logger().enabled(&log::Metadata::builder().level(level).target(target).build())
}

fn log(metadata: &Metadata, level: Level, target: &str, text: &str, pairs: &Pairs) {
    log::logger().log(
        &log::Record::builder()
            .args(format_args!("{text}"))
            .level(to_log(level))
            .target(target)
            .module_path_static(Some(metadata.module_path()))
            .file_static(Some(metadata.file()))
            .line(Some(metadata.line()))
            .key_values(pairs)
            .build(),
    );
}

/// Entering and leaving are reported for spans the logger wants at their own level.
fn reports(metadata: &Metadata) -> bool {
    enabled(metadata.level(), metadata.target()) && enabled(Level::TRACE, SPAN_TARGET)
}

pub(crate) fn enter(metadata: &Metadata) {
    if reports(metadata) {
        log(
            metadata,
            Level::TRACE,
            SPAN_TARGET,
            &format!("-> {}", metadata.name()),
            &Pairs::default(),
        );
    }
}

pub(crate) fn exit(metadata: &Metadata) {
    if reports(metadata) {
        log(
            metadata,
            Level::TRACE,
            SPAN_TARGET,
            &format!("<- {}", metadata.name()),
            &Pairs::default(),
        );
    }
}

/// A value as a key-value of a record.
enum Pair {
    Bool(bool),
    I64(i64),
    U64(u64),
    I128(i128),
    U128(u128),
    F64(f64),
    Text(String),
}

/// The key-values of a bridged record: the fields of the enclosing spans (outermost
/// first), then the event's, then `trace_id` and `span_id` of the innermost span.
#[derive(Default)]
struct Pairs(Vec<(&'static str, Pair)>);

impl kv::Source for Pairs {
    fn visit<'kvs>(&'kvs self, visitor: &mut dyn kv::VisitSource<'kvs>) -> Result<(), kv::Error> {
        for (key, pair) in &self.0 {
            let value = match pair {
                Pair::Bool(v) => kv::Value::from(*v),
                Pair::I64(v) => kv::Value::from(*v),
                Pair::U64(v) => kv::Value::from(*v),
                Pair::I128(v) => kv::Value::from(*v),
                Pair::U128(v) => kv::Value::from(*v),
                Pair::F64(v) => kv::Value::from(*v),
                Pair::Text(v) => kv::Value::from(v.as_str()),
            };
            visitor.visit_pair(kv::Key::from_str(key), value)?;
        }
        Ok(())
    }
}

impl Visit for Pairs {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.0.push((field.name(), Pair::Text(format!("{value:?}"))));
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.0.push((field.name(), Pair::Text(value.to_string())));
    }
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.0.push((field.name(), Pair::I64(value)));
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.0.push((field.name(), Pair::U64(value)));
    }
    fn record_i128(&mut self, field: &Field, value: i128) {
        self.0.push((field.name(), Pair::I128(value)));
    }
    fn record_u128(&mut self, field: &Field, value: u128) {
        self.0.push((field.name(), Pair::U128(value)));
    }
    fn record_f64(&mut self, field: &Field, value: f64) {
        self.0.push((field.name(), Pair::F64(value)));
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.0.push((field.name(), Pair::Bool(value)));
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        self.0.push((field.name(), Pair::Text(value.to_owned())));
    }
}

/// Appends `span{fields}` (or just the name) to `text` and the fields to `pairs`.
fn push_span(text: &mut String, pairs: &mut Pairs, span: &Record) {
    text.push_str(span.metadata.name());
    let names = span.metadata.fields();
    let state = span.lock();
    let mut shown = FieldText::default();
    for (index, value) in state.fields.iter() {
        if let Some(name) = names.get(index) {
            let field = Field::new(name, index);
            value.record(&field, &mut shown);
            value.record(&field, pairs);
        }
    }
    drop(state);
    if !shown.is_empty() {
        text.push('{');
        shown.write_to(text);
        text.push('}');
    }
}

/// Hands an event that `log` is enabled for to the logger, with the spans it is in.
pub(crate) fn event(metadata: &Metadata, values: &[&dyn Value]) {
    let mut text = String::new();
    let mut pairs = Pairs::default();
    let mut innermost = None;
    span::each_logged(|span| {
        if !text.is_empty() {
            text.push(':');
        }
        push_span(&mut text, &mut pairs, span);
        innermost = Some(span.context);
    });
    if !text.is_empty() {
        text.push_str(": ");
    }
    let values = ValueSet::new(metadata.fields(), 0, values);
    FieldText::with(&values, |fields| fields.write_to(&mut text));
    values.record(&mut pairs);
    pairs.0.retain(|(name, _)| *name != "message");
    if let Some(context) = innermost {
        if IDS_IN_TEXT.load(Ordering::Relaxed) {
            let _ = write!(text, " trace_id={} span_id={}", context.trace_id(), context.span_id());
        }
        pairs.0.push(("trace_id", Pair::Text(context.trace_id().to_string())));
        pairs.0.push(("span_id", Pair::Text(context.span_id().to_string())));
    }
    log(metadata, metadata.level(), metadata.target(), &text, &pairs);
}
