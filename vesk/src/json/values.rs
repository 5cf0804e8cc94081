//! Recorded values as JSON: typed values stay typed, formatted ones become strings.

use std::fmt;

use serde_json::{Number, Value};

use crate::field::{Field, ValueSet, Visit};
use crate::store::SpanView;

/// Fields in the order they were declared, each name once (a value recorded
/// again replaces the earlier one in place).
#[derive(Clone, Debug, Default)]
pub(super) struct Fields(pub(super) Vec<(&'static str, Value)>);

impl Fields {
    pub(super) fn of(values: &ValueSet<'_>) -> Fields {
        let mut fields = Fields::default();
        values.record(&mut fields);
        fields
    }

    /// The fields recorded on `span`.
    pub(super) fn of_span(span: &SpanView<'_>) -> Fields {
        let mut fields = Fields::default();
        span.record_fields(&mut fields);
        fields
    }

    /// Takes the field `message` out, as its text.
    pub(super) fn take_message(&mut self) -> Option<String> {
        let at = self.0.iter().position(|(name, _)| *name == "message")?;
        match self.0.remove(at).1 {
            Value::String(text) => Some(text),
            other => Some(other.to_string()),
        }
    }

    fn put(&mut self, field: &Field, value: Value) {
        match self.0.iter_mut().find(|(name, _)| *name == field.name()) {
            Some(slot) => slot.1 = value,
            None => self.0.push((field.name(), value)),
        }
    }
}

/// Written as a JSON object, in declared order.
impl serde::Serialize for Fields {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_map(self.0.iter().map(|(name, value)| (*name, value)))
    }
}

impl Visit for Fields {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.put(field, Value::String(format!("{value:?}")))
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.put(field, Value::String(value.to_string()))
    }
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put(field, Value::from(value))
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.put(field, Value::from(value))
    }
    fn record_i128(&mut self, field: &Field, value: i128) {
        // JSON numbers of 64 bits are what readers agree on; wider ones stay exact
        // as text.
        let value =
            i64::try_from(value).map_or_else(|_| Value::String(value.to_string()), Value::from);
        self.put(field, value)
    }
    fn record_u128(&mut self, field: &Field, value: u128) {
        let value =
            u64::try_from(value).map_or_else(|_| Value::String(value.to_string()), Value::from);
        self.put(field, value)
    }
    fn record_f64(&mut self, field: &Field, value: f64) {
        // JSON has no NaN or infinity: those become their text.
        let value =
            Number::from_f64(value).map_or_else(|| Value::String(value.to_string()), Value::Number);
        self.put(field, value)
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put(field, Value::Bool(value))
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        self.put(field, Value::String(value.to_owned()))
    }
}
