//! Field values: what can be recorded, and how subscribers read it.
//!
//! A field value is anything that implements [`Value`]. The primitive and standard
//! types record themselves as typed values (integers, floats, `bool`, strings);
//! [`debug`] and [`display`] (written `?x` and `%x` in `span!` and `event!`) record
//! any other type through its `Debug` or `Display` formatting. A subscriber reads
//! the values of a span or event by handing a [`Visit`] to [`ValueSet::record`].
//!
//! ```
//! use vesk::field::{self, Field, Value, Visit};
//! use std::fmt;
//!
//! // A visitor that writes `name=value` pairs.
//! struct Pairs(String);
//! impl Visit for Pairs {
//!     fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
//!         self.0 += &format!("{}={:?} ", field.name(), value);
//!     }
//! }
//!
//! let mut pairs = Pairs(String::new());
//! let fields = ["n", "v"];
//! let values: [&dyn Value; 2] = [&7u8, &field::debug(vec![1, 2])];
//! for (index, (name, value)) in fields.iter().zip(values).enumerate() {
//!     value.record(&Field::new(name, index), &mut pairs);
//! }
//! assert_eq!(pairs.0, "n=7 v=[1, 2] ");
//! ```

use core::fmt;
use core::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128,
    NonZeroU16, NonZeroU32, NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};

/// The name of a field and its position among the declared fields of its span or event.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Field {
    name: &'static str,
    index: usize,
}

impl Field {
    /// A field called `name` at position `index` of its metadata's field list.
    pub const fn new(name: &'static str, index: usize) -> Field {
        Field { name, index }
    }

    /// The field's name, such as `"user.id"`.
    pub const fn name(&self) -> &'static str {
        self.name
    }

    /// The field's position in [`Metadata::fields`](crate::Metadata::fields).
    pub const fn index(&self) -> usize {
        self.index
    }
}

impl fmt::Display for Field {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.name)
    }
}

/// Receives recorded values, one call per field, typed by how the value was recorded.
///
/// Only [`record_debug`](Visit::record_debug) is required; every other method
/// falls back to it, so a visitor that only wants text implements one method.
pub trait Visit {
    /// A value recorded through its `Debug` formatting (`?x`, [`debug`]), and the
    /// fallback of every other method.
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug);

    /// A value recorded through its `Display` formatting (`%x`, [`display`], messages).
    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.record_debug(field, &DisplayAsDebug(value))
    }

    /// A signed integer of at most 64 bits.
    fn record_i64(&mut self, field: &Field, value: i64) {
        self.record_debug(field, &value)
    }

    /// An unsigned integer of at most 64 bits.
    fn record_u64(&mut self, field: &Field, value: u64) {
        self.record_debug(field, &value)
    }

    /// An `i128`.
    fn record_i128(&mut self, field: &Field, value: i128) {
        self.record_debug(field, &value)
    }

    /// A `u128`.
    fn record_u128(&mut self, field: &Field, value: u128) {
        self.record_debug(field, &value)
    }

    /// A floating-point number (`f32` values are widened).
    fn record_f64(&mut self, field: &Field, value: f64) {
        self.record_debug(field, &value)
    }

    /// A `bool`.
    fn record_bool(&mut self, field: &Field, value: bool) {
        self.record_debug(field, &value)
    }

    /// A string.
    fn record_str(&mut self, field: &Field, value: &str) {
        self.record_debug(field, &value)
    }

    /// Formatted text such as a message (`format_args!`), to be written through
    /// `Display`; by default [`record_display`](Visit::record_display).
    fn record_arguments(&mut self, field: &Field, value: fmt::Arguments<'_>) {
        self.record_display(field, &value)
    }
}

/// Shows a `Display` value where `Debug` is expected, without quotes or escapes.
struct DisplayAsDebug<'a>(&'a dyn fmt::Display);

impl fmt::Debug for DisplayAsDebug<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.fmt(f)
    }
}

/// Something that can be recorded as a field value.
///
/// Implemented for the primitive and standard types (`bool`, every integer width,
/// `f32`, `f64`, `str`, `String`, `Cow<str>`, the `NonZero*` integers,
/// `Wrapping<T>`; `char` through `Debug`), for references, `Box`, `Rc` and `Arc`
/// of any value, for `Option<T>` (nothing is recorded for `None`), for
/// the [`debug`] and [`display`] wrappers, for formatted messages
/// (`fmt::Arguments`) and for [`Empty`].
pub trait Value {
    /// Hands the value to `visitor` under `field`, or nothing at all (for [`Empty`]
    /// and `None`).
    fn record(&self, field: &Field, visitor: &mut dyn Visit);
}

macro_rules! value_as {
    ($method:ident($target:ty): $($ty:ty),+) => {$(
        impl Value for $ty {
            fn record(&self, field: &Field, visitor: &mut dyn Visit) {
                visitor.$method(field, *self as $target)
            }
        }
    )+};
}

value_as!(record_i64(i64): i8, i16, i32, i64, isize);
value_as!(record_u64(u64): u8, u16, u32, u64, usize);
value_as!(record_i128(i128): i128);
value_as!(record_u128(u128): u128);
value_as!(record_f64(f64): f32, f64);

macro_rules! nonzero_as {
    ($method:ident($target:ty): $($ty:ty),+) => {$(
        impl Value for $ty {
            fn record(&self, field: &Field, visitor: &mut dyn Visit) {
                visitor.$method(field, self.get() as $target)
            }
        }
    )+};
}

nonzero_as!(record_i64(i64): NonZeroI8, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroIsize);
nonzero_as!(record_u64(u64): NonZeroU8, NonZeroU16, NonZeroU32, NonZeroU64, NonZeroUsize);
nonzero_as!(record_i128(i128): NonZeroI128);
nonzero_as!(record_u128(u128): NonZeroU128);

impl Value for bool {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_bool(field, *self)
    }
}

impl Value for str {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_str(field, self)
    }
}

impl Value for String {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_str(field, self)
    }
}

impl<T: Value> Value for Wrapping<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        self.0.record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for &T {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for &mut T {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for Box<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for std::sync::Arc<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl<T: Value + ?Sized> Value for std::rc::Rc<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        (**self).record(field, visitor)
    }
}

impl Value for std::borrow::Cow<'_, str> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_str(field, self)
    }
}

/// A `char` has no typed kind of its own; it is recorded through `Debug` (`'x'`).
impl Value for char {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_debug(field, self)
    }
}

impl<T: Value> Value for Option<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        if let Some(value) = self {
            value.record(field, visitor)
        }
    }
}

impl Value for fmt::Arguments<'_> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_arguments(field, *self)
    }
}

/// Implemented for every type that implements `Debug`: the bound of [`debug`],
/// whose only purpose is a clear error for a type that cannot be recorded.
#[diagnostic::on_unimplemented(
    message = "this argument's type cannot be recorded as a field because it does not implement `Debug`",
    label = "`{Self}` does not implement `Debug`",
    note = "to instrument the function, skip this argument with `skip(name)` (`skip(self)` for a receiver), or implement `Debug` for its type, for example with `#[derive(Debug)]`"
)]
pub trait RecordDebug: fmt::Debug {}

impl<T: fmt::Debug + ?Sized> RecordDebug for T {}

/// Implemented for every type that implements `Display`: the bound of [`display`],
/// whose only purpose is a clear error for a type that cannot be recorded.
#[diagnostic::on_unimplemented(
    message = "this value cannot be recorded with `%` because it does not implement `Display`",
    label = "`{Self}` does not implement `Display`",
    note = "record it through `Debug` with `?` instead of `%`, or implement `Display` for its type"
)]
pub trait RecordDisplay: fmt::Display {}

impl<T: fmt::Display + ?Sized> RecordDisplay for T {}

/// A value recorded through its `Debug` formatting; made by [`debug`] and by `?x`.
///
/// It keeps the formatting function that [`debug`] found, so that recording it
/// needs no bound of its own: a type without `Debug` is reported once, at the
/// call of [`debug`].
#[derive(Clone, Copy)]
pub struct DebugValue<T> {
    value: T,
    fmt: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

/// Records `value` through its `Debug` formatting.
///
/// ```
/// let path = std::path::PathBuf::from("/tmp");
/// let span = vesk::span!(vesk::Level::INFO, "open", path = vesk::field::debug(&path));
/// # drop(span);
/// ```
pub fn debug<T: RecordDebug>(value: T) -> DebugValue<T> {
    DebugValue { value, fmt: <T as fmt::Debug>::fmt }
}

impl<T> Value for DebugValue<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_debug(field, self)
    }
}

impl<T> fmt::Debug for DebugValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

/// A value recorded through its `Display` formatting; made by [`display`] and by `%x`.
///
/// Like [`DebugValue`], it keeps the formatting function that [`display`] found.
#[derive(Clone, Copy)]
pub struct DisplayValue<T> {
    value: T,
    fmt: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

/// Records `value` through its `Display` formatting.
///
/// ```
/// let addr = std::net::Ipv4Addr::LOCALHOST;
/// vesk::event!(vesk::Level::INFO, addr = vesk::field::display(addr));
/// ```
pub fn display<T: RecordDisplay>(value: T) -> DisplayValue<T> {
    DisplayValue { value, fmt: <T as fmt::Display>::fmt }
}

impl<T> Value for DisplayValue<T> {
    fn record(&self, field: &Field, visitor: &mut dyn Visit) {
        visitor.record_display(field, self)
    }
}

impl<T> fmt::Debug for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

impl<T> fmt::Display for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

/// The value of a field that is declared now and recorded later with
/// [`Span::record`](crate::Span::record). Records nothing.
///
/// ```
/// use vesk::{field, span, Level};
/// # let capture = vesk::testing::Capture::new();
/// # let _scope = capture.set_default();
/// let span = span!(Level::INFO, "request", status = field::Empty);
/// span.record("status", 200u16);
/// # drop(span);
/// # capture.snapshot().span("request").assert_field("status", vesk::testing::RecordedValue::U64(200));
/// ```
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct Empty;

impl Value for Empty {
    fn record(&self, _field: &Field, _visitor: &mut dyn Visit) {}
}

/// The values given to a new span, an event or a [`Span::record`](crate::Span::record)
/// call, each paired with its declared field.
#[derive(Clone, Copy)]
pub struct ValueSet<'a> {
    names: &'static [&'static str],
    values: &'a [&'a dyn Value],
    first_index: usize,
}

impl<'a> ValueSet<'a> {
    /// Pairs `values` with `names[first_index..]`; extra values or names are ignored.
    pub fn new(
        names: &'static [&'static str],
        first_index: usize,
        values: &'a [&'a dyn Value],
    ) -> ValueSet<'a> {
        let names = names.get(first_index..).unwrap_or(&[]);
        ValueSet { names, values, first_index }
    }

    /// The number of fields given a value (some of which may record nothing).
    pub fn len(&self) -> usize {
        self.names.len().min(self.values.len())
    }

    /// Whether no field was given a value.
    pub fn is_empty(&self) -> bool {
        self.len() == 0
    }

    /// Hands every value, in declared order, to `visitor`.
    pub fn record(&self, visitor: &mut dyn Visit) {
        for (offset, (name, value)) in self.names.iter().zip(self.values).enumerate() {
            value.record(&Field::new(name, self.first_index + offset), visitor);
        }
    }
}

impl fmt::Debug for ValueSet<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        struct Entries<'a, 'b>(fmt::DebugMap<'a, 'b>);
        impl Visit for Entries<'_, '_> {
            fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
                self.0.entry(&field.name(), value);
            }
        }
        let mut entries = Entries(f.debug_map());
        self.record(&mut entries);
        entries.0.finish()
    }
}
