//! Recorded values as plain data that tests compare.

use std::fmt;

use crate::field::{Field, Visit};

/// A recorded field value, and how it was recorded.
///
/// Integers are widened: signed ones of at most 64 bits to [`I64`](Value::I64),
/// unsigned ones to [`U64`](Value::U64); `f32` to [`F64`](Value::F64). Values
/// recorded through `Debug` or `Display` keep their formatted text.
///
/// The `From` conversions let assertions take plain values:
/// `span.assert_field("n", 3u32)` compares with `Value::U64(3)`, and
/// `span.assert_field("s", "x")` with `Value::Str("x".into())`.
#[derive(Clone, Debug, PartialEq)]
pub enum Value {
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

impl Value {
    /// `Value::Str` of `text`.
    pub fn str(text: impl Into<String>) -> Value {
        Value::Str(text.into())
    }

    /// `Value::Debug` of `text`.
    pub fn debug(text: impl Into<String>) -> Value {
        Value::Debug(text.into())
    }

    /// `Value::Display` of `text`.
    pub fn display(text: impl Into<String>) -> Value {
        Value::Display(text.into())
    }

    /// The `Debug` text, if the value was recorded through `Debug`.
    pub fn as_debug(&self) -> Option<&str> {
        match self {
            Value::Debug(text) => Some(text),
            _ => None,
        }
    }

    /// The `Display` text, if the value was recorded through `Display`.
    pub fn as_display(&self) -> Option<&str> {
        match self {
            Value::Display(text) => Some(text),
            _ => None,
        }
    }
}

/// Shows the value as a log line would: strings quoted, formatted text as is.
impl fmt::Display for Value {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Value::Bool(v) => write!(f, "{v}"),
            Value::I64(v) => write!(f, "{v}"),
            Value::U64(v) => write!(f, "{v}"),
            Value::I128(v) => write!(f, "{v}"),
            Value::U128(v) => write!(f, "{v}"),
            Value::F64(v) => write!(f, "{v}"),
            Value::Str(v) => write!(f, "{v:?}"),
            Value::Debug(v) | Value::Display(v) => f.write_str(v),
        }
    }
}

macro_rules! value_from {
    ($variant:ident($target:ty): $($ty:ty),+) => {$(
        impl From<$ty> for Value {
            fn from(value: $ty) -> Value {
                Value::$variant(value as $target)
            }
        }
    )+};
}

value_from!(I64(i64): i8, i16, i32, i64, isize);
value_from!(U64(u64): u8, u16, u32, u64, usize);
value_from!(I128(i128): i128);
value_from!(U128(u128): u128);
value_from!(F64(f64): f32, f64);

impl From<bool> for Value {
    fn from(value: bool) -> Value {
        Value::Bool(value)
    }
}

impl From<&str> for Value {
    fn from(value: &str) -> Value {
        Value::Str(value.to_owned())
    }
}

impl From<String> for Value {
    fn from(value: String) -> Value {
        Value::Str(value)
    }
}

/// Collects recorded values as `(name, Value)` pairs; a name recorded again
/// replaces its earlier value.
#[derive(Default)]
pub(crate) struct Collector(pub(crate) Vec<(&'static str, Value)>);

impl Collector {
    fn put(&mut self, field: &Field, value: Value) {
        match self.0.iter_mut().find(|(name, _)| *name == field.name()) {
            Some(slot) => slot.1 = value,
            None => self.0.push((field.name(), value)),
        }
    }
}

impl Visit for Collector {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.put(field, Value::Debug(format!("{value:?}")))
    }
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.put(field, Value::Display(value.to_string()))
    }
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put(field, Value::I64(value))
    }
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.put(field, Value::U64(value))
    }
    fn record_i128(&mut self, field: &Field, value: i128) {
        self.put(field, Value::I128(value))
    }
    fn record_u128(&mut self, field: &Field, value: u128) {
        self.put(field, Value::U128(value))
    }
    fn record_f64(&mut self, field: &Field, value: f64) {
        self.put(field, Value::F64(value))
    }
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put(field, Value::Bool(value))
    }
    fn record_str(&mut self, field: &Field, value: &str) {
        self.put(field, Value::Str(value.to_owned()))
    }
}
