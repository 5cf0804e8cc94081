//! Support functions for the expansions of `span!` and `event!`. Not a stable
//! interface: only the crate's own macros call these.

use crate::dispatch::{self, Dispatch};
use crate::field::{Value, ValueSet};
use crate::subscriber::{Event, Parent};
use crate::{span, Id, Level, Metadata, Span};

/// Calls the body of a function instrumented with `err` or `ret`. Taking the closure
/// as `FnOnce` lets a body that reborrows a captured `&mut` return that borrow.
#[inline(always)]
pub fn call_once<R, F: FnOnce() -> R>(body: F) -> R {
    body()
}

/// Whether a call site at `level` may be enabled.
#[inline(always)]
pub fn level_enabled(level: Level) -> bool {
    dispatch::level_enabled(level)
}

/// The current subscriber, if it enables `metadata`.
#[inline]
pub fn enabled(metadata: &Metadata) -> Option<Dispatch> {
    dispatch::enabled_for(metadata)
}

/// Converts the value of `parent:` (a span, an id, an optional id, `None`).
#[inline]
pub fn parent(parent: impl Into<Option<Id>>) -> Option<Id> {
    parent.into()
}

/// Creates an enabled span; `parent` is `None` for the current span and
/// `Some(id)` for an explicit parent.
pub fn new_span(
    dispatch: Dispatch,
    metadata: Metadata,
    parent: Option<Option<Id>>,
    values: &[&dyn Value],
) -> Span {
    Span::new_enabled(dispatch, metadata, parent, values)
}

/// Hands an enabled event to `dispatch`; `parent` is `None` for the current span
/// and `Some(id)` for an explicit parent.
pub fn event(
    dispatch: &Dispatch,
    metadata: &Metadata,
    parent: Option<Option<Id>>,
    values: &[&dyn Value],
) {
    let parent = match parent {
        Some(explicit) => Parent::Explicit(explicit),
        None => Parent::Current(span::current_id_in(dispatch)),
    };
    let values = ValueSet::new(metadata.fields(), 0, values);
    dispatch.subscriber().event(&Event::new(metadata, values, parent));
}
