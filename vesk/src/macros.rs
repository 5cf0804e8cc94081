//! `span!`, `event!`, the level checks and their shortcuts.
//!
//! Expansions name the library only through `$crate` and the language's core
//! library, contain no `unsafe` and define no item, so they build in `#![no_std]`
//! crates and under `#![forbid(unsafe_code)]` and `#![deny(missing_docs)]`.

/// Creates a span.
///
/// ```text
/// span!([target: TARGET,] [parent: PARENT,] LEVEL, NAME [, FIELD]* [,])
/// ```
///
/// - `TARGET`: a `&'static str`; by default `module_path!()`.
/// - `PARENT`: a span (`&span`, `span`), an id, an `Option<Id>` or `None` for a
///   root span; by default the span the thread is in.
/// - `LEVEL`: a [`Level`](crate::Level).
/// - `NAME`: a `&'static str`, a literal or a constant.
/// - `FIELD`: `name = value` (recorded as a [`Value`](crate::field::Value)),
///   `name = ?value` (through `Debug`), `name = %value` (through `Display`),
///   `?name` and `%name` (a local of that name through `Debug` or `Display`),
///   `name` (a local recorded as a value) or `name = field::Empty` (recorded
///   later with [`Span::record`](crate::Span::record)). Names are identifiers or
///   keywords joined by dots: `user.id`, `type`, `self`.
///
/// Values are borrowed, never moved. The level is compared with the global
/// threshold first; when it is disabled, or the subscriber does not want the span,
/// no field value is evaluated and the result is a disabled span.
///
/// ```
/// use vesk::{field, span, Level};
/// let user = String::from("ada");
/// let items = vec![1, 2, 3];
/// let span = span!(target: "shop", Level::INFO, "checkout",
///     user = user, count = items.len(), ?items, cart.total = %6.5, status = field::Empty);
/// let _entered = span.enter();
/// span.record("status", "paid");
/// assert_eq!(user, "ada"); // not moved
/// ```
#[macro_export]
macro_rules! span {
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(
            ($target)
            (::core::option::Option::Some($crate::__private::parent($parent)))
            ($level) ($name) $($($fields)*)?
        )
    };
    (target: $target:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(
            ($target) (::core::option::Option::None) ($level) ($name) $($($fields)*)?
        )
    };
    (parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(
            (::core::module_path!())
            (::core::option::Option::Some($crate::__private::parent($parent)))
            ($level) ($name) $($($fields)*)?
        )
    };
    ($level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__span!(
            (::core::module_path!()) (::core::option::Option::None) ($level) ($name)
            $($($fields)*)?
        )
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __span {
    (($target:expr) ($parent:expr) ($level:expr) ($name:expr) $($fields:tt)*) => {{
        let level: $crate::Level = $level;
        if $crate::__private::level_enabled(level) {
            let metadata = $crate::Metadata::new(
                $crate::metadata::Kind::Span,
                $name,
                $target,
                level,
                $crate::__field_names!([] $($fields)*),
                ::core::module_path!(),
                ::core::file!(),
                ::core::line!(),
            );
            match $crate::__private::enabled(&metadata) {
                ::core::option::Option::Some(dispatch) => $crate::__private::new_span(
                    dispatch,
                    metadata,
                    $parent,
                    &$crate::__field_values!([] $($fields)*),
                ),
                ::core::option::Option::None => $crate::Span::none(),
            }
        } else {
            $crate::Span::none()
        }
    }};
}

/// Records an event.
///
/// ```text
/// event!([target: TARGET,] [parent: PARENT,] LEVEL [, FIELD]* [, MESSAGE [, ARGS]*] [,])
/// ```
///
/// `TARGET`, `PARENT`, `LEVEL` and the fields are as in [`span!`](crate::span!);
/// by default the event belongs to the span the thread is in. `MESSAGE` is a
/// format string with its arguments, recorded through `Display` as the field
/// `message`.
///
/// ```
/// use vesk::{event, Level};
/// let e = std::io::Error::new(std::io::ErrorKind::NotFound, "gone");
/// event!(target: "disk", Level::ERROR, error = %e, retry = false);
/// event!(Level::INFO, attempts = 3, "giving up after {} attempts", 3);
/// ```
#[macro_export]
macro_rules! event {
    (target: $target:expr, parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(
            ($target)
            (::core::option::Option::Some($crate::__private::parent($parent)))
            ($level) $($($fields)*)?
        )
    };
    (target: $target:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(($target) (::core::option::Option::None) ($level) $($($fields)*)?)
    };
    (parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(
            (::core::module_path!())
            (::core::option::Option::Some($crate::__private::parent($parent)))
            ($level) $($($fields)*)?
        )
    };
    ($level:expr $(, $($fields:tt)*)?) => {
        $crate::__event!(
            (::core::module_path!()) (::core::option::Option::None) ($level) $($($fields)*)?
        )
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __event {
    (($target:expr) ($parent:expr) ($level:expr) $($fields:tt)*) => {{
        let level: $crate::Level = $level;
        if $crate::__private::level_enabled(level) {
            let metadata = $crate::Metadata::new(
                $crate::metadata::Kind::Event,
                ::core::concat!("event ", ::core::file!(), ":", ::core::line!()),
                $target,
                level,
                $crate::__field_names!([] $($fields)*),
                ::core::module_path!(),
                ::core::file!(),
                ::core::line!(),
            );
            if let ::core::option::Option::Some(dispatch) = $crate::__private::enabled(&metadata) {
                $crate::__private::event(
                    &dispatch,
                    &metadata,
                    $parent,
                    &$crate::__field_values!([] $($fields)*),
                );
            }
        }
    }};
}

/// The field names of a field list, as a `&'static [&'static str]`.
#[doc(hidden)]
#[macro_export]
macro_rules! __field_names {
    ([$($names:tt)*]) => { &[$($names)*] };
    ([$($names:tt)*] ? $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] % $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] $first:ident $(. $rest:ident)* = ? $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] $first:ident $(. $rest:ident)* = % $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] $first:ident $(. $rest:ident)* = $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_names!([$($names)* $crate::__field_name!($first $(. $rest)*),] $($($tail)*)?)
    };
    ([$($names:tt)*] $message:literal $($args:tt)*) => { &[$($names)* "message"] };
}

/// The field values of a field list, as an array of `&dyn Value`, in the order of
/// `__field_names!`.
#[doc(hidden)]
#[macro_export]
macro_rules! __field_values {
    ([$($values:tt)*]) => { [$($values)*] };
    ([$($values:tt)*] ? $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$crate::field::debug(&$first $(. $rest)*) as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] % $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$crate::field::display(&$first $(. $rest)*) as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] $first:ident $(. $rest:ident)* = ? $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$crate::field::debug(&$value) as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] $first:ident $(. $rest:ident)* = % $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$crate::field::display(&$value) as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] $first:ident $(. $rest:ident)* = $value:expr $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$value as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__field_values!([$($values)*
            &$first $(. $rest)* as &dyn $crate::field::Value,
        ] $($($tail)*)?)
    };
    ([$($values:tt)*] $message:literal $($args:tt)*) => {
        [$($values)* &::core::format_args!($message $($args)*) as &dyn $crate::field::Value]
    };
}

/// A dotted field name as one string literal.
#[doc(hidden)]
#[macro_export]
macro_rules! __field_name {
    ($first:ident $(. $rest:ident)*) => {
        ::core::concat!(::core::stringify!($first) $(, ".", ::core::stringify!($rest))*)
    };
}

/// Whether spans and events at `level` can be enabled at all: one comparison with
/// the global threshold (see [`dispatch::max_level`](crate::dispatch::max_level)).
///
/// ```
/// if vesk::level_enabled!(vesk::Level::TRACE) {
///     // compute something expensive to record
/// }
/// ```
#[macro_export]
macro_rules! level_enabled {
    ($level:expr $(,)?) => {
        $crate::__private::level_enabled($level)
    };
}

/// Chooses between two blocks by whether a bridge to an external logging
/// facade is enabled for `level`. This library has no such bridge, so the
/// expansion is always the `else` block (or nothing without one); the first
/// block is not compiled into the program.
///
/// ```
/// let bridged = vesk::if_log_enabled!(vesk::Level::INFO, { true } else { false });
/// assert!(!bridged);
/// ```
#[macro_export]
macro_rules! if_log_enabled {
    ($level:expr, $yes:block else $no:block) => {
        $no
    };
    ($level:expr, $yes:block) => {};
}

/// [`span!`](crate::span!) at [`Level::TRACE`](crate::Level::TRACE).
#[macro_export]
macro_rules! trace_span {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)+) => { $crate::span!(target: $target, parent: $parent, $crate::Level::TRACE, $($rest)+) };
    (target: $target:expr, $($rest:tt)+) => { $crate::span!(target: $target, $crate::Level::TRACE, $($rest)+) };
    (parent: $parent:expr, $($rest:tt)+) => { $crate::span!(parent: $parent, $crate::Level::TRACE, $($rest)+) };
    ($($rest:tt)+) => { $crate::span!($crate::Level::TRACE, $($rest)+) };
}

/// [`span!`](crate::span!) at [`Level::DEBUG`](crate::Level::DEBUG).
#[macro_export]
macro_rules! debug_span {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)+) => { $crate::span!(target: $target, parent: $parent, $crate::Level::DEBUG, $($rest)+) };
    (target: $target:expr, $($rest:tt)+) => { $crate::span!(target: $target, $crate::Level::DEBUG, $($rest)+) };
    (parent: $parent:expr, $($rest:tt)+) => { $crate::span!(parent: $parent, $crate::Level::DEBUG, $($rest)+) };
    ($($rest:tt)+) => { $crate::span!($crate::Level::DEBUG, $($rest)+) };
}

/// [`span!`](crate::span!) at [`Level::INFO`](crate::Level::INFO).
#[macro_export]
macro_rules! info_span {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)+) => { $crate::span!(target: $target, parent: $parent, $crate::Level::INFO, $($rest)+) };
    (target: $target:expr, $($rest:tt)+) => { $crate::span!(target: $target, $crate::Level::INFO, $($rest)+) };
    (parent: $parent:expr, $($rest:tt)+) => { $crate::span!(parent: $parent, $crate::Level::INFO, $($rest)+) };
    ($($rest:tt)+) => { $crate::span!($crate::Level::INFO, $($rest)+) };
}

/// [`span!`](crate::span!) at [`Level::WARN`](crate::Level::WARN).
#[macro_export]
macro_rules! warn_span {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)+) => { $crate::span!(target: $target, parent: $parent, $crate::Level::WARN, $($rest)+) };
    (target: $target:expr, $($rest:tt)+) => { $crate::span!(target: $target, $crate::Level::WARN, $($rest)+) };
    (parent: $parent:expr, $($rest:tt)+) => { $crate::span!(parent: $parent, $crate::Level::WARN, $($rest)+) };
    ($($rest:tt)+) => { $crate::span!($crate::Level::WARN, $($rest)+) };
}

/// [`span!`](crate::span!) at [`Level::ERROR`](crate::Level::ERROR).
#[macro_export]
macro_rules! error_span {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)+) => { $crate::span!(target: $target, parent: $parent, $crate::Level::ERROR, $($rest)+) };
    (target: $target:expr, $($rest:tt)+) => { $crate::span!(target: $target, $crate::Level::ERROR, $($rest)+) };
    (parent: $parent:expr, $($rest:tt)+) => { $crate::span!(parent: $parent, $crate::Level::ERROR, $($rest)+) };
    ($($rest:tt)+) => { $crate::span!($crate::Level::ERROR, $($rest)+) };
}

/// [`event!`](crate::event!) at [`Level::TRACE`](crate::Level::TRACE).
#[macro_export]
macro_rules! trace {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)*) => { $crate::event!(target: $target, parent: $parent, $crate::Level::TRACE, $($rest)*) };
    (target: $target:expr, $($rest:tt)*) => { $crate::event!(target: $target, $crate::Level::TRACE, $($rest)*) };
    (parent: $parent:expr, $($rest:tt)*) => { $crate::event!(parent: $parent, $crate::Level::TRACE, $($rest)*) };
    ($($rest:tt)*) => { $crate::event!($crate::Level::TRACE, $($rest)*) };
}

/// [`event!`](crate::event!) at [`Level::DEBUG`](crate::Level::DEBUG).
#[macro_export]
macro_rules! debug {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)*) => { $crate::event!(target: $target, parent: $parent, $crate::Level::DEBUG, $($rest)*) };
    (target: $target:expr, $($rest:tt)*) => { $crate::event!(target: $target, $crate::Level::DEBUG, $($rest)*) };
    (parent: $parent:expr, $($rest:tt)*) => { $crate::event!(parent: $parent, $crate::Level::DEBUG, $($rest)*) };
    ($($rest:tt)*) => { $crate::event!($crate::Level::DEBUG, $($rest)*) };
}

/// [`event!`](crate::event!) at [`Level::INFO`](crate::Level::INFO).
#[macro_export]
macro_rules! info {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)*) => { $crate::event!(target: $target, parent: $parent, $crate::Level::INFO, $($rest)*) };
    (target: $target:expr, $($rest:tt)*) => { $crate::event!(target: $target, $crate::Level::INFO, $($rest)*) };
    (parent: $parent:expr, $($rest:tt)*) => { $crate::event!(parent: $parent, $crate::Level::INFO, $($rest)*) };
    ($($rest:tt)*) => { $crate::event!($crate::Level::INFO, $($rest)*) };
}

/// [`event!`](crate::event!) at [`Level::WARN`](crate::Level::WARN).
#[macro_export]
macro_rules! warn {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)*) => { $crate::event!(target: $target, parent: $parent, $crate::Level::WARN, $($rest)*) };
    (target: $target:expr, $($rest:tt)*) => { $crate::event!(target: $target, $crate::Level::WARN, $($rest)*) };
    (parent: $parent:expr, $($rest:tt)*) => { $crate::event!(parent: $parent, $crate::Level::WARN, $($rest)*) };
    ($($rest:tt)*) => { $crate::event!($crate::Level::WARN, $($rest)*) };
}

/// [`event!`](crate::event!) at [`Level::ERROR`](crate::Level::ERROR).
#[macro_export]
macro_rules! error {
    (target: $target:expr, parent: $parent:expr, $($rest:tt)*) => { $crate::event!(target: $target, parent: $parent, $crate::Level::ERROR, $($rest)*) };
    (target: $target:expr, $($rest:tt)*) => { $crate::event!(target: $target, $crate::Level::ERROR, $($rest)*) };
    (parent: $parent:expr, $($rest:tt)*) => { $crate::event!(parent: $parent, $crate::Level::ERROR, $($rest)*) };
    ($($rest:tt)*) => { $crate::event!($crate::Level::ERROR, $($rest)*) };
}
