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

    pub(super) fn is_empty(&self) -> bool {
        self.message.is_empty() && self.fields.is_empty()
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
