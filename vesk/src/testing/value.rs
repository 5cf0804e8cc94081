//! Recorded values as plain data that tests compare.

use std::fmt;

use crate::field::{Field, Visit};

/// A recorded field value, and how it was recorded.
///
/// Integers are widened: signed ones of at most 64 bits to [`I64`](RecordedValue::I64),
/// unsigned ones to [`U64`](RecordedValue::U64); `f32` to [`F64`](RecordedValue::F64). Values
/// recorded through `Debug` or `Display` keep their formatted text.
///
/// The `From` conversions let assertions take plain values:
/// `span.assert_field("n", 3u32)` compares with `RecordedValue::U64(3)`, and
/// `span.assert_field("s", "x")` with `RecordedValue::Str("x".into())`.
#[derive(Clone, Debug, PartialEq)]
pub enum RecordedValue {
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
    /// A string (`str`, `String`).
    Str(String),
    /// The `Debug` text of a value recorded with `?` or `field::debug`.
    Debug(String),
    /// The `Display` text of a value recorded with `%`, `field::display` or as a message.
    Display(String),
}

impl RecordedValue {
    /// `RecordedValue::Str` of `text`.
    pub fn str(text: impl Into<String>) -> RecordedValue {
        RecordedValue::Str(text.into())
    }

    /// `RecordedValue::Debug` of `text`.
    pub fn debug(text: impl Into<String>) -> RecordedValue {
        RecordedValue::Debug(text.into())
    }

    /// `RecordedValue::Display` of `text`.
    pub fn display(text: impl Into<String>) -> RecordedValue {
        RecordedValue::Display(text.into())
    }

    /// The `Debug` text, if the value was recorded through `Debug`.
    pub fn as_debug(&self) -> Option<&str> {
        match self {
            RecordedValue::Debug(text) => Some(text),
            _ => None,
        }
    }

    /// The `Display` text, if the value was recorded through `Display`.
    pub fn as_display(&self) -> Option<&str> {
        match self {
            RecordedValue::Display(text) => Some(text),
            _ => None,
        }
    }
}

/// Shows the value as a log line would: strings quoted, formatted text as is.
impl fmt::Display for RecordedValue {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            RecordedValue::Bool(v) => write!(f, "{v}"),
            RecordedValue::I64(v) => write!(f, "{v}"),
            RecordedValue::U64(v) => write!(f, "{v}"),
            RecordedValue::I128(v) => write!(f, "{v}"),
            RecordedValue::U128(v) => write!(f, "{v}"),
            RecordedValue::F64(v) => write!(f, "{v}"),
            RecordedValue::Str(v) => write!(f, "{v:?}"),
            RecordedValue::Debug(v) | RecordedValue::Display(v) => f.write_str(v),
        }
    }
}

macro_rules! value_from {
    ($variant:ident($target:ty): $($ty:ty),+) => {$(
        impl From<$ty> for RecordedValue {
            fn from(value: $ty) -> RecordedValue {
                RecordedValue::$variant(value as $target)
            }
        }
    )+};
}

value_from!(I64(i64): i8, i16, i32, i64, isize);
value_from!(U64(u64): u8, u16, u32, u64, usize);
value_from!(I128(i128): i128);
value_from!(U128(u128): u128);
value_from!(F64(f64): f32, f64);

impl From<bool> for RecordedValue {
    fn from(value: bool) -> RecordedValue {
        RecordedValue::Bool(value)
    }
}

impl From<&str> for RecordedValue {
    fn from(value: &str) -> RecordedValue {
        RecordedValue::Str(value.to_owned())
    }
}

impl From<String> for RecordedValue {
    fn from(value: String) -> RecordedValue {
        RecordedValue::Str(value)
    }
}

/// Collects recorded values as `(name, RecordedValue)` pairs; a name recorded again
/// replaces its earlier value.
#[derive(Default)]
pub(crate) struct Collector(pub(crate) Vec<(&'static str, RecordedValue)>);

impl Collector {
    fn put(&mut self, field: &Field, value: RecordedValue) {
        match self.0.iter_mut().find(|(name, _)| *name == field.name()) {
            Some(slot) => slot.1 = value,
            None => self.0.push((field.name(), value)),
        }
    }
}

impl Visit for Collector {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.put(field, RecordedValue::Debug(format!("{value:?}")))
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.put(field, RecordedValue::Display(value.to_string()))
    }
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put(field, RecordedValue::I64(value))
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.put(field, RecordedValue::U64(value))
    }
    fn record_i128(&mut self, field: &Field, value: i128) {
        self.put(field, RecordedValue::I128(value))
    }
    fn record_u128(&mut self, field: &Field, value: u128) {
        self.put(field, RecordedValue::U128(value))
    }
    fn record_f64(&mut self, field: &Field, value: f64) {
        self.put(field, RecordedValue::F64(value))
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put(field, RecordedValue::Bool(value))
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        self.put(field, RecordedValue::Str(value.to_owned()))
    }
}
