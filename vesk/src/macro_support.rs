//! Support for the expansions of `span!` and `event!`. Not a stable interface:
//! only the crate's own macros use these.
//!
//! Every call site of every instrumented function type-checks its expansion, so
//! the expansions call plain, non-generic functions with few arguments; the work
//! lives here.

use core::fmt;

use crate::dispatch::{self, Dispatch};
use crate::field::{debug, display, Value, ValueSet};
use crate::metadata::Kind;
use crate::parent::{ExplicitParent, IntoParent};
use crate::subscriber::{Event, Parent};
use crate::{interest, span, Id, Level, Metadata, Span, STATIC_MAX_LEVEL};

/// Calls the body of a function instrumented with `err` or `ret`. Taking the closure
/// as `FnOnce` lets a body that reborrows a captured `&mut` return that borrow.
#[inline(always)]
pub fn call_once<R, F: FnOnce() -> R>(body: F) -> R {
    body()
}

/// The bound of [`err_result`]: what a function with `#[vesk::instrument(err)]` returns,
/// which must be a `Result`. Its error replaces the compiler's type mismatch at the
/// attribute with what to do.
#[diagnostic::on_unimplemented(
    message = "`err` needs a function that returns `Result`",
    label = "the function returns `{Self}`, not a `Result`",
    note = "`#[instrument(err)]` records the error of an `Err` result: remove `err`, or make the function return `Result`"
)]
pub trait ErrResult {
    /// The `Result` itself.
    type Result;
    /// Hands the value on unchanged.
    fn into_result(self) -> Self::Result;
}

impl<T, E> ErrResult for Result<T, E> {
    type Result = Result<T, E>;
    #[inline(always)]
    fn into_result(self) -> Self {
        self
    }
}

/// The result of a function instrumented with `err`, as its `match` reads it. Through the
/// associated type, a value that is no `Result` gets the bound's error alone, not a
/// mismatch at each pattern.
#[inline(always)]
pub fn err_result<R: ErrResult>(value: R) -> R::Result {
    value.into_result()
}

/// Whether a call site at `level` may be enabled: by a subscriber, or, with the
/// feature `log` and a logger installed, by the bridge, which keeps spans of every
/// level as the context of the events it logs. Above the compile-time limit it is a
/// constant `false`, which removes whatever the call site guards.
#[inline(always)]
pub fn level_enabled(level: Level) -> bool {
    if !STATIC_MAX_LEVEL.allows(level) {
        return false;
    }
    #[cfg(feature = "log")]
    return dispatch::level_enabled(level) || log::max_level() != log::LevelFilter::Off;
    #[cfg(not(feature = "log"))]
    dispatch::level_enabled(level)
}

/// What a `span!` or `event!` call site knows about itself. Written as a struct
/// of constants, so that the compiler promotes it to a constant and a disabled
/// call site costs a load and a comparison; [`Metadata`] is made from it only for
/// enabled ones. Whether it makes spans or events is told by the functions it is
/// given to, which saves the type checker a field at every call site.
#[derive(Clone, Copy, Debug)]
#[allow(missing_docs)]
pub struct Site {
    pub name: &'static str,
    pub target: &'static str,
    pub level: Level,
    pub fields: &'static [&'static str],
    pub module_path: &'static str,
    /// The function's name qualified by its type or trait, `""` when the call site
    /// gives none.
    pub function: &'static str,
    pub file: &'static str,
    pub line: u32,
}

impl Site {
    #[inline(always)]
    pub(crate) fn metadata(&self, kind: Kind) -> Metadata {
        Metadata::new(
            kind,
            self.name,
            self.target,
            self.level,
            self.fields,
            self.module_path,
            self.file,
            self.line,
        )
        .with_function(self.function)
    }
}

/// Whether the current subscriber (or, with the feature `log`, the `log` facade)
/// wants the span of `site`.
#[inline(always)]
pub fn span_enabled(site: &Site) -> bool {
    enabled(site, Kind::Span)
}

/// Whether the current subscriber (or, with the feature `log`, the `log` facade)
/// wants the event of `site`.
#[inline(always)]
pub fn event_enabled(site: &Site) -> bool {
    enabled(site, Kind::Event)
}

/// Above the compile-time limit a constant `false`: the call site's branch is never taken,
/// and the optimiser removes it with the description it refers to.
#[inline(always)]
fn enabled(site: &Site, kind: Kind) -> bool {
    if !STATIC_MAX_LEVEL.allows(site.level) {
        return false;
    }
    let wanted = subscriber_wants(site, kind);
    #[cfg(feature = "log")]
    let wanted = wanted || log_wants(site, kind);
    wanted
}

/// Whether the bridge to the `log` facade wants what `site` makes: an event the logger
/// takes at its level, or a span inside which it takes any event.
#[cfg(feature = "log")]
#[inline(always)]
fn log_wants(site: &Site, kind: Kind) -> bool {
    match kind {
        Kind::Event => crate::log_bridge::enabled(site.level, site.target),
        Kind::Span => crate::log_bridge::wants_span(site.target),
    }
}

#[inline(always)]
fn subscriber_wants(site: &Site, kind: Kind) -> bool {
    interest::enabled(site.level, site.target) && ask(site, kind)
}

#[inline(never)]
fn ask(site: &Site, kind: Kind) -> bool {
    if let Some(store) = dispatch::global_store().and_then(Dispatch::store) {
        return store.core().ask_for(site_key(site, kind), site, kind);
    }
    ask_current(site, kind)
}

/// [`ask`] while some thread has a scoped default, or the global subscriber is none or
/// not a store.
fn ask_current(site: &Site, kind: Kind) -> bool {
    dispatch::with_current(|dispatch| match dispatch.store() {
        Some(store) => store.core().ask_for(site_key(site, kind), site, kind),
        None => dispatch.subscriber().enabled(&site.metadata(kind)),
    })
    .unwrap_or(false)
}

/// What names a call site between asking about it and making its span.
#[inline(always)]
fn site_key(site: &Site, kind: Kind) -> usize {
    match kind {
        Kind::Span => site as *const Site as usize,
        Kind::Event => 0,
    }
}

/// Whether the `log` facade wants what `site` makes, and whether the subscriber
/// does, once [`span_enabled`] or [`event_enabled`] said that one of them does.
#[inline]
fn wanted_by(site: &Site, kind: Kind) -> (bool, bool) {
    #[cfg(feature = "log")]
    if log_wants(site, kind) {
        // Both may want it: ask the subscriber again.
        return (true, subscriber_wants(site, kind));
    }
    #[cfg(not(feature = "log"))]
    let _ = (site, kind);
    (false, true)
}

/// Whether the `log` facade is enabled at `level` for `target`; `false` without
/// the feature `log` and above the compile-time limit.
#[inline(always)]
pub fn log_enabled(level: Level, target: &'static str) -> bool {
    #[cfg(feature = "log")]
    return STATIC_MAX_LEVEL.allows(level) && crate::log_bridge::enabled(level, target);
    #[cfg(not(feature = "log"))]
    {
        let _ = (level, target);
        false
    }
}

/// A disabled span.
#[inline(always)]
pub const fn disabled() -> Span {
    Span::none()
}

/// The values of a call site's fields as `span!` and `event!` hand them over: a
/// tuple of references, one for each field, in declared order.
///
/// A tuple costs the type checker one generic call per call site, where a slice of
/// `&dyn Value` costs a coercion per value and one for the slice. Tuples of up to
/// sixteen values implement it; longer lists come as a [`Slice`].
pub trait Values: Sized {
    /// Creates the enabled span of `site` with these values, inside the current span or
    /// the `parent` given.
    fn new_span(self, site: &Site, parent: Option<ExplicitParent>) -> Span;
    /// Hands the enabled event of `site`, with these values, on.
    fn send_event(self, site: &Site, parent: Option<Option<Id>>);
}

/// Values handed over as one slice, the only element of the tuple: the form of
/// field lists longer than sixteen.
#[allow(missing_debug_implementations)]
pub struct Slice<'a>(pub &'a [&'a dyn Value]);

impl Values for (Slice<'_>,) {
    fn new_span(self, site: &Site, parent: Option<ExplicitParent>) -> Span {
        make_span(site, parent, self.0 .0)
    }
    fn send_event(self, site: &Site, parent: Option<Option<Id>>) {
        send_event(site, parent, self.0 .0)
    }
}

macro_rules! tuple_values {
    ($($value:ident)*) => {
        impl<$($value: Value),*> Values for ($(&$value,)*) {
            #[inline]
            fn new_span(self, site: &Site, parent: Option<ExplicitParent>) -> Span {
                #[allow(non_snake_case)]
                let ($($value,)*) = self;
                make_span(site, parent, &[$($value),*])
            }
            #[inline]
            fn send_event(self, site: &Site, parent: Option<Option<Id>>) {
                #[allow(non_snake_case)]
                let ($($value,)*) = self;
                send_event(site, parent, &[$($value),*])
            }
        }
    };
}

tuple_values!();
tuple_values!(A);
tuple_values!(A B);
tuple_values!(A B C);
tuple_values!(A B C D);
tuple_values!(A B C D E);
tuple_values!(A B C D E F);
tuple_values!(A B C D E F G);
tuple_values!(A B C D E F G H);
tuple_values!(A B C D E F G H I);
tuple_values!(A B C D E F G H I J);
tuple_values!(A B C D E F G H I J K);
tuple_values!(A B C D E F G H I J K L);
tuple_values!(A B C D E F G H I J K L M);
tuple_values!(A B C D E F G H I J K L M N);
tuple_values!(A B C D E F G H I J K L M N O);
tuple_values!(A B C D E F G H I J K L M N O P);

/// Creates an enabled span inside the current span.
#[inline]
pub fn new_span(site: &Site, values: impl Values) -> Span {
    values.new_span(site, None)
}

/// Creates an enabled span with an explicit parent (`None` for a root).
#[inline]
pub fn child_span(site: &Site, parent: impl IntoParent, values: impl Values) -> Span {
    values.new_span(site, Some(parent.into_parent()))
}

fn make_span(site: &Site, parent: Option<ExplicitParent>, values: &[&dyn Value]) -> Span {
    let (logged, held) = wanted_by(site, Kind::Span);
    if held && !logged && parent.is_none() {
        if let Some(global) = dispatch::global_store() {
            return span::in_global_store(global, site_key(site, Kind::Span), site, values);
        }
    }
    let dispatch = if held { dispatch::current_holder() } else { None };
    Span::new_enabled(
        site_key(site, Kind::Span),
        dispatch,
        &site.metadata(Kind::Span),
        parent,
        values,
        logged,
    )
}

/// Hands an enabled event to the current subscriber, inside the current span.
#[inline]
pub fn event(site: &Site, values: impl Values) {
    values.send_event(site, None)
}

/// The bound of [`event_display`]: `Display`, with an error that fits the one value of
/// an event, which `#[vesk::instrument]` writes for `err` and `ret(Display)`.
#[diagnostic::on_unimplemented(
    message = "this value cannot be recorded through `Display` because it does not implement `Display`",
    label = "`{Self}` does not implement `Display`",
    note = "in `#[instrument]`, record it through `Debug` with `err(Debug)` or `ret(Debug)`; in `event!`, with `?` instead of `%`; or implement `Display` for its type"
)]
pub trait EventDisplay: fmt::Display {}

impl<T: fmt::Display + ?Sized> EventDisplay for T {}

/// The bound of [`event_debug`]: `Debug`, with an error that fits the one value of an
/// event, which `#[vesk::instrument]` writes for `ret` and `err(Debug)`.
#[diagnostic::on_unimplemented(
    message = "this value cannot be recorded through `Debug` because it does not implement `Debug`",
    label = "`{Self}` does not implement `Debug`",
    note = "implement `Debug` for its type, for example with `#[derive(Debug)]`, or record it through `Display`: with `ret(Display)` or `err` in `#[instrument]`, with `%` instead of `?` in `event!`"
)]
pub trait EventDebug: fmt::Debug {}

impl<T: fmt::Debug + ?Sized> EventDebug for T {}

/// Hands an enabled event of `site` inside the current span on, with one value
/// recorded through `Display`: the form of `event!(target: T, L, name = %value)`,
/// what `#[vesk::instrument]` writes for `err` and `ret`. One generic call costs
/// the type checker less than `event(site, (&field::display(&value),))`.
#[inline]
pub fn event_display<T: EventDisplay + ?Sized>(site: &Site, value: &T) {
    send_event(site, None, &[&display(value)])
}

/// As [`event_display`], with the value recorded through `Debug`.
#[inline]
pub fn event_debug<T: EventDebug + ?Sized>(site: &Site, value: &T) {
    send_event(site, None, &[&debug(value)])
}

/// Hands an enabled event with an explicit parent (`None` for none) to the
/// current subscriber.
#[inline]
pub fn child_event(site: &Site, parent: impl Into<Option<Id>>, values: impl Values) {
    values.send_event(site, Some(parent.into()))
}

fn send_event(site: &Site, parent: Option<Option<Id>>, values: &[&dyn Value]) {
    let metadata = site.metadata(Kind::Event);
    let (logged, held) = wanted_by(site, Kind::Event);
    #[cfg(feature = "log")]
    if logged {
        crate::log_bridge::event(&metadata, values);
    }
    #[cfg(not(feature = "log"))]
    let _ = logged;
    if !held {
        return;
    }
    dispatch::with_current(|dispatch| {
        let values = ValueSet::new(metadata.fields(), 0, values);
        if let Some(store) = dispatch.store() {
            let core = store.core();
            let record = match parent {
                None => {
                    span::current_record(|held| held.is_some_and(|held| held.same_as(dispatch)))
                }
                Some(Some(id)) => core.find(id),
                Some(None) => None,
            };
            core.event(&metadata, &values, record, parent.is_some());
            return;
        }
        let parent = match parent {
            Some(explicit) => Parent::Explicit(explicit),
            None => Parent::Current(span::current_id_in(dispatch)),
        };
        dispatch.subscriber().event(&Event::new(&metadata, values, parent));
    });
}
