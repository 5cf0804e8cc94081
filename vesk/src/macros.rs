//! `span!`, `event!`, the level checks and their shortcuts.
//!
//! Expansions name the library only through `$crate` and the language's core
//! library, contain no `unsafe` and define no item, so they build in `#![no_std]`
//! crates and under `#![forbid(unsafe_code)]` and `#![deny(missing_docs)]`.
//!
//! How they fit together: `span!` and `event!` read the shape of the call (its
//! `target:` and `parent:`) and hand the call site to `__site!`, which writes the
//! expansion, with every field written `name = value,`. The forms `#[vesk::instrument]`
//! writes are in that form already and go there at once; other field lists pass through
//! `__fields!`, which rewrites `?x`, `%x`, bare names and the message. The shortcuts
//! (`info_span!`, `warn!`, ...) put their level into the call through `__with_level!`.
//! Each arm is labelled with the call it matches.

/// Creates a span.
///
/// ```text
/// span!([function: FUNCTION,] [target: TARGET,] [parent: PARENT,] LEVEL, NAME [, FIELD]* [,])
/// ```
///
/// - `FUNCTION`: the name of the function the span describes, qualified by its type
///   or trait, a `&'static str` such as `"Cart::add"`, which
///   [`Metadata::function`](crate::Metadata::function) gives back; a `TARGET` follows
///   it (`#[vesk::instrument]` on an impl block or a trait writes both).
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
/// Values are borrowed, never moved. The level is compared with the compile-time
/// limit ([`STATIC_MAX_LEVEL`](crate::STATIC_MAX_LEVEL)) and the global threshold
/// first; when it is disabled, or the subscriber does not want the span, no field
/// value is evaluated and the result is a disabled span.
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
    // span!(target: T, LEVEL, NAME, a = x, b.c = y,)
    // What `#[vesk::instrument]` writes: every field already `name = value`, so the call
    // site goes to `__site!` at once.
    (target: $target:expr, $level:expr, $name:expr
        $(, $n:ident $(. $r:ident)* = $v:expr)* $(,)?) => {
        $crate::__site!([span (new_span) ($target) ($level) ($name) ("")] $($n $(. $r)* = $v,)*)
    };
    // span!(function: F, target: T, LEVEL, NAME, a = x, b.c = y,)
    // What `#[vesk::instrument]` writes for the functions of an impl block or a trait.
    (function: $function:expr, target: $target:expr, $level:expr, $name:expr
        $(, $n:ident $(. $r:ident)* = $v:expr)* $(,)?) => {
        $crate::__site!(
            [span (new_span) ($target) ($level) ($name) ($function)] $($n $(. $r)* = $v,)*
        )
    };
    // span!(function: F, target: T, parent: P, LEVEL, NAME, FIELDS)
    (function: $function:expr, target: $target:expr, parent: $parent:expr, $level:expr,
        $name:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [span (child_span, $parent) ($target) ($level) ($name) ($function)] []
            $($($fields)*)?
        )
    };
    // span!(function: F, target: T, LEVEL, NAME, FIELDS)
    (function: $function:expr, target: $target:expr, $level:expr, $name:expr
        $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [span (new_span) ($target) ($level) ($name) ($function)] [] $($($fields)*)?
        )
    };
    // span!(target: T, parent: P, LEVEL, NAME, FIELDS)
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [span (child_span, $parent) ($target) ($level) ($name) ("")] [] $($($fields)*)?
        )
    };
    // span!(target: T, LEVEL, NAME, FIELDS)
    (target: $target:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!([span (new_span) ($target) ($level) ($name) ("")] [] $($($fields)*)?)
    };
    // span!(parent: P, LEVEL, NAME, FIELDS)
    (parent: $parent:expr, $level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [span (child_span, $parent) (::core::module_path!()) ($level) ($name) ("")] []
            $($($fields)*)?
        )
    };
    // span!(LEVEL, NAME, FIELDS)
    ($level:expr, $name:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [span (new_span) (::core::module_path!()) ($level) ($name) ("")] []
            $($($fields)*)?
        )
    };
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
    // event!(target: T, LEVEL, error = %e)
    // What `#[vesk::instrument]` writes for `err` and `ret(Display)` (`return = %x`), expanded
    // here: the one value goes to a function that records it through `Display`.
    (target: $target:expr, $level:expr, $n:ident = % $v:expr) => {{
        let __vesk_site = &$crate::__private::Site {
            name: ::core::concat!("event ", ::core::file!(), ":", ::core::line!()),
            target: $target,
            level: $level,
            fields: &[::core::stringify!($n)],
            module_path: ::core::module_path!(),
            function: "",
            file: ::core::file!(),
            line: ::core::line!(),
        };
        if $crate::__private::event_enabled(__vesk_site) {
            $crate::__private::event_display(__vesk_site, &$v);
        }
    }};
    // event!(target: T, LEVEL, return = ?x)
    // What `#[vesk::instrument]` writes for `ret` and `err(Debug)`: the same through `Debug`.
    (target: $target:expr, $level:expr, $n:ident = ? $v:expr) => {{
        let __vesk_site = &$crate::__private::Site {
            name: ::core::concat!("event ", ::core::file!(), ":", ::core::line!()),
            target: $target,
            level: $level,
            fields: &[::core::stringify!($n)],
            module_path: ::core::module_path!(),
            function: "",
            file: ::core::file!(),
            line: ::core::line!(),
        };
        if $crate::__private::event_enabled(__vesk_site) {
            $crate::__private::event_debug(__vesk_site, &$v);
        }
    }};
    // event!(target: T, parent: P, LEVEL, FIELDS)
    (target: $target:expr, parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!([event (child_event, $parent) ($target) ($level)] [] $($($fields)*)?)
    };
    // event!(target: T, LEVEL, FIELDS)
    (target: $target:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!([event (event) ($target) ($level)] [] $($($fields)*)?)
    };
    // event!(parent: P, LEVEL, FIELDS)
    (parent: $parent:expr, $level:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!(
            [event (child_event, $parent) (::core::module_path!()) ($level)] [] $($($fields)*)?
        )
    };
    // event!(LEVEL, FIELDS)
    ($level:expr $(, $($fields:tt)*)?) => {
        $crate::__fields!([event (event) (::core::module_path!()) ($level)] [] $($($fields)*)?)
    };
}

/// Rewrites a field list into the form that `__site!` reads in one pass, every field
/// written `name = value,`, then hands it to `__site!` behind the call site's head
/// (`[span ..]` or `[event ..]`). A list already in that form is passed on at once;
/// otherwise the fields are rewritten one at a time into the bracket after the head:
/// `?name` and `name = ?value` record through `field::debug`, `%name` and
/// `name = %value` through `field::display`, a bare `name` is `name = name`, and a
/// message becomes the field `message`.
#[doc(hidden)]
#[macro_export]
macro_rules! __fields {
    // __fields!(HEAD [] a = x, b.c = y): already in form
    ($head:tt [] $($n:ident $(. $r:ident)* = $v:expr),* $(,)?) => {
        $crate::__site!($head $($n $(. $r)* = $v,)*)
    };
    // __fields!(HEAD [a = x, ..]): every field rewritten
    ($head:tt [$($done:tt)*]) => {
        $crate::__site!($head $($done)*)
    };
    // __fields!(HEAD [..] ?a.b, ..)
    ($head:tt [$($done:tt)*] ? $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!(
            $head [$($done)* $first $(.$rest)* = $crate::field::debug(&$first $(.$rest)*),]
            $($($tail)*)?
        )
    };
    // __fields!(HEAD [..] %a.b, ..)
    ($head:tt [$($done:tt)*] % $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!(
            $head [$($done)* $first $(.$rest)* = $crate::field::display(&$first $(.$rest)*),]
            $($($tail)*)?
        )
    };
    // __fields!(HEAD [..] a.b = ?x, ..)
    ($head:tt [$($done:tt)*] $first:ident $(. $rest:ident)* = ? $value:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!(
            $head [$($done)* $first $(.$rest)* = $crate::field::debug(&$value),] $($($tail)*)?
        )
    };
    // __fields!(HEAD [..] a.b = %x, ..)
    ($head:tt [$($done:tt)*] $first:ident $(. $rest:ident)* = % $value:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!(
            $head [$($done)* $first $(.$rest)* = $crate::field::display(&$value),] $($($tail)*)?
        )
    };
    // __fields!(HEAD [..] a.b = x, ..)
    ($head:tt [$($done:tt)*] $first:ident $(. $rest:ident)* = $value:expr $(, $($tail:tt)*)?) => {
        $crate::__fields!($head [$($done)* $first $(.$rest)* = $value,] $($($tail)*)?)
    };
    // __fields!(HEAD [..] a.b, ..)
    ($head:tt [$($done:tt)*] $first:ident $(. $rest:ident)* $(, $($tail:tt)*)?) => {
        $crate::__fields!($head [$($done)* $first $(.$rest)* = $first $(.$rest)*,] $($($tail)*)?)
    };
    // __fields!(HEAD [..] "format {}", args)
    ($head:tt [$($done:tt)*] $message:literal $($args:tt)*) => {
        $crate::__fields!($head [$($done)* message = ::core::format_args!($message $($args)*),])
    };
}

/// The expansion of `span!` and `event!`, once the target and parent are filled in
/// and every field is written `name = value,`. The head in brackets says what the call
/// site makes: `[span (new_span) (T) (L) (NAME) (FUNCTION)]` (`("")` for no qualified
/// function name), `[span (child_span, P) ..]`,
/// `[event (event) (T) (L)]` or `[event (child_event, P) ..]`.
///
/// It is type-checked at every call site of every instrumented function, so it is
/// kept small: the values go to one generic function as a tuple of references,
/// which costs the type checker less than a coercion of each to `&dyn Value`, and
/// the call site's description is a struct of constants, which the compiler places
/// in read-only memory, so a disabled call site builds nothing. A list longer than
/// the longest tuple of values (sixteen) travels as one slice: the first arm moves
/// it behind a `;`.
#[doc(hidden)]
#[macro_export]
macro_rules! __site {
    // __site!(HEAD a0 = x0, .., a16 = x16, ..): more than sixteen values, which go as one
    // slice, after a `;`
    ($head:tt
        $n0:ident $(. $r0:ident)* = $v0:expr, $n1:ident $(. $r1:ident)* = $v1:expr,
        $n2:ident $(. $r2:ident)* = $v2:expr, $n3:ident $(. $r3:ident)* = $v3:expr,
        $n4:ident $(. $r4:ident)* = $v4:expr, $n5:ident $(. $r5:ident)* = $v5:expr,
        $n6:ident $(. $r6:ident)* = $v6:expr, $n7:ident $(. $r7:ident)* = $v7:expr,
        $n8:ident $(. $r8:ident)* = $v8:expr, $n9:ident $(. $r9:ident)* = $v9:expr,
        $n10:ident $(. $r10:ident)* = $v10:expr, $n11:ident $(. $r11:ident)* = $v11:expr,
        $n12:ident $(. $r12:ident)* = $v12:expr, $n13:ident $(. $r13:ident)* = $v13:expr,
        $n14:ident $(. $r14:ident)* = $v14:expr, $n15:ident $(. $r15:ident)* = $v15:expr,
        $n16:ident $(. $r16:ident)* = $v16:expr,
        $($n:ident $(. $r:ident)* = $v:expr,)*) => {
        $crate::__site!($head;
            $n0 $(. $r0)* = $v0, $n1 $(. $r1)* = $v1, $n2 $(. $r2)* = $v2, $n3 $(. $r3)* = $v3,
            $n4 $(. $r4)* = $v4, $n5 $(. $r5)* = $v5, $n6 $(. $r6)* = $v6, $n7 $(. $r7)* = $v7,
            $n8 $(. $r8)* = $v8, $n9 $(. $r9)* = $v9, $n10 $(. $r10)* = $v10,
            $n11 $(. $r11)* = $v11, $n12 $(. $r12)* = $v12, $n13 $(. $r13)* = $v13,
            $n14 $(. $r14)* = $v14, $n15 $(. $r15)* = $v15, $n16 $(. $r16)* = $v16,
            $($n $(. $r)* = $v,)*)
    };
    // __site!([span (new_span) (T) (L) (NAME) (FUNCTION)] a = x, ..) and `(child_span, P)`;
    // the values as a tuple, or as a slice after `;`
    ([span ($new:ident $(, $parent:expr)?) ($target:expr) ($level:expr) ($name:expr)
        ($function:tt)]
        $($n:ident $(. $r:ident)* = $v:expr,)*
        $(; $($sn:ident $(. $sr:ident)* = $sv:expr,)*)?) => {{
        let __vesk_site = &$crate::__private::Site {
            name: $name,
            target: $target,
            level: $level,
            fields: &[
                $(::core::stringify!($n $(. $r)*),)*
                $($(::core::stringify!($sn $(. $sr)*),)*)?
            ],
            module_path: ::core::module_path!(),
            function: $function,
            file: ::core::file!(),
            line: ::core::line!(),
        };
        if $crate::__private::span_enabled(__vesk_site) {
            $crate::__private::$new(
                __vesk_site,
                $($parent,)?
                ($(&$v,)* $($crate::__private::Slice(&[$(&$sv),*]),)?),
            )
        } else {
            $crate::__private::disabled()
        }
    }};
    // __site!([event (event) (T) (L)] a = x, ..) and `(child_event, P)`; as a span's
    ([event ($new:ident $(, $parent:expr)?) ($target:expr) ($level:expr)]
        $($n:ident $(. $r:ident)* = $v:expr,)*
        $(; $($sn:ident $(. $sr:ident)* = $sv:expr,)*)?) => {{
        let __vesk_site = &$crate::__private::Site {
            name: ::core::concat!("event ", ::core::file!(), ":", ::core::line!()),
            target: $target,
            level: $level,
            fields: &[
                $(::core::stringify!($n $(. $r)*),)*
                $($(::core::stringify!($sn $(. $sr)*),)*)?
            ],
            module_path: ::core::module_path!(),
            function: "",
            file: ::core::file!(),
            line: ::core::line!(),
        };
        if $crate::__private::event_enabled(__vesk_site) {
            $crate::__private::$new(
                __vesk_site,
                $($parent,)?
                ($(&$v,)* $($crate::__private::Slice(&[$(&$sv),*]),)?),
            );
        }
    }};
}

/// Whether spans and events at `level` can be enabled at all: one comparison with
/// the global threshold (see [`dispatch::max_level`](crate::dispatch::max_level)), and
/// a constant `false` past the compile-time limit, [`STATIC_MAX_LEVEL`](crate::STATIC_MAX_LEVEL).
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

/// Chooses between two blocks by whether the bridge to the `log` facade is
/// enabled at `level` for the calling module (feature `log`).
///
/// With the feature, the first block runs exactly when `log` is enabled there;
/// without it, the expansion is always the `else` block (or nothing without one)
/// and the first block is not compiled into the program.
///
/// ```
/// let bridged = vesk::if_log_enabled!(vesk::Level::INFO, { true } else { false });
/// assert!(!bridged); // no `log` logger is installed
/// ```
#[cfg(feature = "log")]
#[macro_export]
macro_rules! if_log_enabled {
    ($level:expr, $yes:block else $no:block) => {
        if $crate::__private::log_enabled($level, ::core::module_path!()) $yes else $no
    };
    ($level:expr, $yes:block) => {
        if $crate::__private::log_enabled($level, ::core::module_path!()) $yes
    };
}

/// Chooses between two blocks by whether the bridge to the `log` facade is
/// enabled at `level` for the calling module. Without the feature `log` there is
/// no bridge: the expansion is the `else` block (or nothing without one), and the
/// first block is not compiled into the program.
#[cfg(not(feature = "log"))]
#[macro_export]
macro_rules! if_log_enabled {
    ($level:expr, $yes:block else $no:block) => {
        $no
    };
    ($level:expr, $yes:block) => {};
}

/// Puts a shortcut's level into its call, after the `target:` and `parent:` that
/// the call begins with: `info!(target: T, ..)` is `event!(target: T, Level::INFO, ..)`.
#[doc(hidden)]
#[macro_export]
macro_rules! __with_level {
    // info!(target: T, parent: P, ..)
    ($macro:ident ($level:expr) target: $target:expr, parent: $parent:expr, $($rest:tt)*) => {
        $crate::$macro!(target: $target, parent: $parent, $level, $($rest)*)
    };
    // info!(target: T, ..)
    ($macro:ident ($level:expr) target: $target:expr, $($rest:tt)*) => {
        $crate::$macro!(target: $target, $level, $($rest)*)
    };
    // info!(parent: P, ..)
    ($macro:ident ($level:expr) parent: $parent:expr, $($rest:tt)*) => {
        $crate::$macro!(parent: $parent, $level, $($rest)*)
    };
    // info!(..)
    ($macro:ident ($level:expr) $($rest:tt)*) => {
        $crate::$macro!($level, $($rest)*)
    };
}

/// [`span!`](crate::span!) at [`Level::TRACE`](crate::Level::TRACE).
#[macro_export]
macro_rules! trace_span {
    ($($args:tt)+) => {
        $crate::__with_level!(span ($crate::Level::TRACE) $($args)+)
    };
}

/// [`span!`](crate::span!) at [`Level::DEBUG`](crate::Level::DEBUG).
#[macro_export]
macro_rules! debug_span {
    ($($args:tt)+) => {
        $crate::__with_level!(span ($crate::Level::DEBUG) $($args)+)
    };
}

/// [`span!`](crate::span!) at [`Level::INFO`](crate::Level::INFO).
#[macro_export]
macro_rules! info_span {
    ($($args:tt)+) => {
        $crate::__with_level!(span ($crate::Level::INFO) $($args)+)
    };
}

/// [`span!`](crate::span!) at [`Level::WARN`](crate::Level::WARN).
#[macro_export]
macro_rules! warn_span {
    ($($args:tt)+) => {
        $crate::__with_level!(span ($crate::Level::WARN) $($args)+)
    };
}

/// [`span!`](crate::span!) at [`Level::ERROR`](crate::Level::ERROR).
#[macro_export]
macro_rules! error_span {
    ($($args:tt)+) => {
        $crate::__with_level!(span ($crate::Level::ERROR) $($args)+)
    };
}

/// [`event!`](crate::event!) at [`Level::TRACE`](crate::Level::TRACE).
#[macro_export]
macro_rules! trace {
    ($($args:tt)*) => {
        $crate::__with_level!(event ($crate::Level::TRACE) $($args)*)
    };
}

/// [`event!`](crate::event!) at [`Level::DEBUG`](crate::Level::DEBUG).
#[macro_export]
macro_rules! debug {
    ($($args:tt)*) => {
        $crate::__with_level!(event ($crate::Level::DEBUG) $($args)*)
    };
}

/// [`event!`](crate::event!) at [`Level::INFO`](crate::Level::INFO).
#[macro_export]
macro_rules! info {
    ($($args:tt)*) => {
        $crate::__with_level!(event ($crate::Level::INFO) $($args)*)
    };
}

/// [`event!`](crate::event!) at [`Level::WARN`](crate::Level::WARN).
#[macro_export]
macro_rules! warn {
    ($($args:tt)*) => {
        $crate::__with_level!(event ($crate::Level::WARN) $($args)*)
    };
}

/// [`event!`](crate::event!) at [`Level::ERROR`](crate::Level::ERROR).
#[macro_export]
macro_rules! error {
    ($($args:tt)*) => {
        $crate::__with_level!(event ($crate::Level::ERROR) $($args)*)
    };
}
