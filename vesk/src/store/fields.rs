//! A span's recorded fields as the store keeps them: written once, when they are
//! recorded, into memory the record keeps from one span to the next. Values recorded
//! through `Debug` or `Display` are formatted then, so that every output reads the same
//! text and no output runs a value's formatting again.

use core::fmt::{self, Write as _};
use core::ops::Range;

use crate::field::{Field, ValueSet, Visit};

/// A recorded value as an output reads it.
#[derive(Clone, Copy, Debug, PartialEq)]
pub enum StoredValue<'a> {
    /// A `bool`.
    Bool(bool),
    /// A signed integer of at most 64 bits.
    I64(i64),
    /// An unsigned integer of at most 64 bits.
    U64(u64),
    /// An `i128`.
    I128(i128),
    /// A `u128`.
    U128(u128),
    /// A floating-point number.
    F64(f64),
    /// A string.
    Str(&'a str),
    /// The `Debug` text of a value recorded with `?`.
    Debug(&'a str),
    /// The `Display` text of a value recorded with `%`, or a message.
    Display(&'a str),
}

impl StoredValue<'_> {
    /// Hands the value to `visitor` as it was first recorded: typed values typed,
    /// formatted ones through `record_debug` or `record_display` with their text.
    pub fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        match *self {
            StoredValue::Bool(v) => visitor.record_bool(field, v),
            StoredValue::I64(v) => visitor.record_i64(field, v),
            StoredValue::U64(v) => visitor.record_u64(field, v),
            StoredValue::I128(v) => visitor.record_i128(field, v),
            StoredValue::U128(v) => visitor.record_u128(field, v),
            StoredValue::F64(v) => visitor.record_f64(field, v),
            StoredValue::Str(v) => visitor.record_str(field, v),
            StoredValue::Debug(v) => visitor.record_debug(field, &Verbatim(v)),
            StoredValue::Display(v) => visitor.record_display(field, &v),
        }
    }
}

/// Formatted text shown as it is, where `Debug` is expected.
struct Verbatim<'a>(&'a str);

impl fmt::Debug for Verbatim<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.0)
    }
}

/// A value in the record: text lives in the record's one string.
#[derive(Clone, Copy, Debug)]
enum Slot {
    Bool(bool),
    I64(i64),
    U64(u64),
    I128(i128),
    U128(u128),
    F64(f64),
    Str(u32, u32),
    Debug(u32, u32),
    Display(u32, u32),
}

/// The fields of one span: `(index of the declared field, value)` in the order they
/// were first recorded, and the text of all of them, in memory that is kept when they are
/// cleared. An output that keeps a span's fields past its close copies them whole with
/// [`SpanView::copy_fields`](super::SpanView::copy_fields), into memory it keeps too.
#[derive(Debug, Default)]
pub struct SpanFields {
    slots: Vec<(u32, Slot)>,
    text: String,
}

impl Clone for SpanFields {
    fn clone(&self) -> SpanFields {
        SpanFields { slots: self.slots.clone(), text: self.text.clone() }
    }

    /// Copies `source` into the memory `self` already has.
    fn clone_from(&mut self, source: &SpanFields) {
        self.slots.clone_from(&source.slots);
        self.text.clone_from(&source.text);
    }
}

impl SpanFields {
    /// Forgets every value, keeping the memory for the next span.
    pub fn clear(&mut self) {
        self.slots.clear();
        self.text.clear();
    }

    /// Whether no field has a value.
    pub fn is_empty(&self) -> bool {
        self.slots.is_empty()
    }

    /// Records `values`; a field recorded again keeps its place with the new value.
    pub fn record(&mut self, values: &ValueSet<'_>) {
        values.record(self);
    }

    /// The values with the index of their declared field, in order.
    pub fn iter(&self) -> impl Iterator<Item = (usize, StoredValue<'_>)> + '_ {
        self.slots.iter().map(|&(index, slot)| (index as usize, self.value(slot)))
    }

    fn value(&self, slot: Slot) -> StoredValue<'_> {
        let text = |start: u32, end: u32| self.text.get(start as usize..end as usize).unwrap_or("");
        match slot {
            Slot::Bool(v) => StoredValue::Bool(v),
            Slot::I64(v) => StoredValue::I64(v),
            Slot::U64(v) => StoredValue::U64(v),
            Slot::I128(v) => StoredValue::I128(v),
            Slot::U128(v) => StoredValue::U128(v),
            Slot::F64(v) => StoredValue::F64(v),
            Slot::Str(start, end) => StoredValue::Str(text(start, end)),
            Slot::Debug(start, end) => StoredValue::Debug(text(start, end)),
            Slot::Display(start, end) => StoredValue::Display(text(start, end)),
        }
    }

    fn put(&mut self, field: &Field, slot: Slot) {
        let index = field.index() as u32;
        match self.slots.iter_mut().find(|(known, _)| *known == index) {
            Some(entry) => entry.1 = slot,
            None => self.slots.push((index, slot)),
        }
    }

    /// Appends text written by `write` and returns where it is.
    fn text(&mut self, write: impl FnOnce(&mut String)) -> (u32, u32) {
        let start = self.text.len();
        write(&mut self.text);
        let range: Range<usize> = start..self.text.len();
        (range.start as u32, range.end as u32)
    }
}

impl Visit for SpanFields {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        let (start, end) = self.text(|text| {
            let _ = write!(text, "{value:?}");
        });
        self.put(field, Slot::Debug(start, end));
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        let (start, end) = self.text(|text| {
            let _ = write!(text, "{value}");
        });
        self.put(field, Slot::Display(start, end));
    }
    fn record_arguments(&mut self, field: &Field, value: fmt::Arguments<'_>) {
        let (start, end) = self.text(|text| match value.as_str() {
            Some(plain) => text.push_str(plain),
            None => {
                let _ = text.write_fmt(value);
            }
        });
        self.put(field, Slot::Display(start, end));
    }
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put(field, Slot::I64(value));
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.put(field, Slot::U64(value));
    }
    fn record_i128(&mut self, field: &Field, value: i128) {
        self.put(field, Slot::I128(value));
    }
    fn record_u128(&mut self, field: &Field, value: u128) {
        self.put(field, Slot::U128(value));
    }
    fn record_f64(&mut self, field: &Field, value: f64) {
        self.put(field, Slot::F64(value));
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put(field, Slot::Bool(value));
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        let (start, end) = self.text(|text| text.push_str(value));
        self.put(field, Slot::Str(start, end));
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::field::{self, Value};

    #[test]
    fn values_keep_their_kind_and_a_later_value_keeps_the_place() {
        static NAMES: [&str; 4] = ["a", "b", "c", "d"];
        let mut fields = SpanFields::default();
        let values: [&dyn Value; 4] = [&1u8, &"tea", &field::debug(vec!["x"]), &field::Empty];
        fields.record(&ValueSet::new(&NAMES, 0, &values));
        fields.record(&ValueSet::new(&NAMES, 3, &[&field::display(2.5)]));
        fields.record(&ValueSet::new(&NAMES, 0, &[&-4i32]));
        let stored: Vec<(usize, StoredValue<'_>)> = fields.iter().collect();
        assert_eq!(
            stored,
            [
                (0, StoredValue::I64(-4)),
                (1, StoredValue::Str("tea")),
                (2, StoredValue::Debug("[\"x\"]")),
                (3, StoredValue::Display("2.5")),
            ]
        );
        fields.clear();
        assert!(fields.is_empty());
    }
}
