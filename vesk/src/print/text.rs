//! Fields written as text: `name=value` pairs separated by spaces, strings quoted,
//! the message first and without its name.

use std::cell::RefCell;
use std::fmt::{self, Write as _};

use crate::field::{Field, ValueSet, Visit};

/// The text of a set of values, in two parts so that the message can come first.
#[derive(Default)]
pub(crate) struct FieldText {
    pub(crate) message: String,
    pub(crate) fields: String,
}

thread_local! {
    /// A buffer per thread, so that printing a line allocates nothing once warm.
    static SCRATCH: RefCell<FieldText> = RefCell::new(FieldText::default());
}

impl FieldText {
    /// Runs `f` with the text of `values`. The buffers are taken out of the
    /// thread's scratch while values are formatted, so a value whose formatting
    /// prints something itself simply gets fresh ones.
    pub(crate) fn with<R>(values: &ValueSet<'_>, f: impl FnOnce(&FieldText) -> R) -> R {
        let mut text = SCRATCH
            .try_with(|scratch| scratch.try_borrow_mut().map(|mut text| std::mem::take(&mut *text)))
            .ok()
            .and_then(Result::ok)
            .unwrap_or_default();
        text.message.clear();
        text.fields.clear();
        values.record(&mut text);
        let result = f(&text);
        let _ = SCRATCH.try_with(|scratch| {
            if let Ok(mut slot) = scratch.try_borrow_mut() {
                *slot = text;
            }
        });
        result
    }

    /// Appends the message, a space and the fields (whichever are there) to `out`.
    pub(crate) fn write_to(&self, out: &mut String) {
        out.push_str(&self.message);
        if !self.message.is_empty() && !self.fields.is_empty() {
            out.push(' ');
        }
        out.push_str(&self.fields);
    }

    pub(crate) fn is_empty(&self) -> bool {
        self.message.is_empty() && self.fields.is_empty()
    }

    fn push(&mut self, field: &Field, value: fmt::Arguments<'_>) {
        if field.name() == "message" {
            let _ = self.message.write_fmt(value);
            return;
        }
        let _ = self.name(field).write_fmt(value);
    }

    /// Starts the field `field` and returns the text to write its value to.
    fn name(&mut self, field: &Field) -> &mut String {
        if !self.fields.is_empty() {
            self.fields.push(' ');
        }
        self.fields.push_str(field.name());
        self.fields.push('=');
        &mut self.fields
    }
}

impl Visit for FieldText {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.push(field, format_args!("{value:?}"))
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.push(field, format_args!("{value}"))
    }
    // Typed values are written directly rather than through `record_debug`, which
    // would format them through two more layers of `fmt`.
    fn record_i64(&mut self, field: &Field, value: i64) {
        let out = self.name(field);
        if value < 0 {
            out.push('-');
        }
        push_decimal(out, value.unsigned_abs());
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        push_decimal(self.name(field), value);
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.name(field).push_str(if value { "true" } else { "false" });
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        if field.name() == "message" {
            self.message.push_str(value);
        } else {
            push_quoted(self.name(field), value);
        }
    }
    fn record_arguments(&mut self, field: &Field, value: fmt::Arguments<'_>) {
        self.push(field, value)
    }
}

/// Appends `value` in decimal, as `{}` would, without the formatting machinery.
fn push_decimal(out: &mut String, mut value: u64) {
    let mut digits = [0u8; 20];
    let mut start = digits.len();
    loop {
        start -= 1;
        digits[start] = b'0' + (value % 10) as u8;
        value /= 10;
        if value == 0 {
            break;
        }
    }
    // Only ASCII digits were written, so this cannot fail.
    out.push_str(core::str::from_utf8(&digits[start..]).unwrap_or_default());
}

/// Appends `value` as `{:?}` writes it: quoted, with the escapes that `Debug` adds,
/// which plain printable ASCII needs none of.
fn push_quoted(out: &mut String, value: &str) {
    if value.bytes().all(|byte| matches!(byte, b' '..=b'~') && byte != b'"' && byte != b'\\') {
        out.push('"');
        out.push_str(value);
        out.push('"');
    } else {
        let _ = write!(out, "{value:?}");
    }
}

#[cfg(test)]
mod tests {
    #[test]
    fn quoted_strings_match_debug() {
        for value in ["", "ada", "a b~", "say \"hi\"", "back\\slash", "tab\t", "né", "\u{7f}", "'"]
        {
            let mut out = String::new();
            super::push_quoted(&mut out, value);
            assert_eq!(out, format!("{value:?}"));
        }
    }

    #[test]
    fn decimals_match_the_standard_formatting() {
        for value in [0, 7, 10, 99, 1_000_001, u64::MAX, i64::MAX as u64 + 1] {
            let mut out = String::new();
            super::push_decimal(&mut out, value);
            assert_eq!(out, value.to_string());
        }
    }
}
