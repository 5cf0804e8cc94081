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

use crate::field::{Value, ValueSet};
use crate::print::text::FieldText;
use crate::{span, Level, Metadata};

/// The target of the records that report entering and leaving spans.
pub const SPAN_TARGET: &str = "vesk::span";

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

#[inline(never)]
fn logger_enabled(level: log::Level, target: &str) -> bool {
    log::logger().enabled(&log::Metadata::builder().level(level).target(target).build())
}

fn log(metadata: &Metadata, level: Level, target: &str, text: &str) {
    log::logger().log(
        &log::Record::builder()
            .args(format_args!("{text}"))
            .level(to_log(level))
            .target(target)
            .module_path_static(Some(metadata.module_path()))
            .file_static(Some(metadata.file()))
            .line(Some(metadata.line()))
            .build(),
    );
}

pub(crate) fn enter(metadata: &Metadata) {
    if enabled(Level::TRACE, SPAN_TARGET) {
        log(metadata, Level::TRACE, SPAN_TARGET, &format!("-> {}", metadata.name()));
    }
}

pub(crate) fn exit(metadata: &Metadata) {
    if enabled(Level::TRACE, SPAN_TARGET) {
        log(metadata, Level::TRACE, SPAN_TARGET, &format!("<- {}", metadata.name()));
    }
}

/// Hands an event that `log` is enabled for to the logger.
pub(crate) fn event(metadata: &Metadata, values: &[&dyn Value]) {
    let mut text = String::new();
    span::each_logged(|span| {
        if !text.is_empty() {
            text.push(':');
        }
        text.push_str(span.name());
    });
    if !text.is_empty() {
        text.push_str(": ");
    }
    let values = ValueSet::new(metadata.fields(), 0, values);
    FieldText::with(&values, |fields| fields.write_to(&mut text));
    log(metadata, metadata.level(), metadata.target(), &text);
}
