//! What an output sees of a span: a view of the store's record.

use std::any::Any;
use std::fmt;
use std::sync::Arc;
use std::time::Duration;

use super::fields::{SpanFields, StoredValue};
use super::record::{Record, State};
use super::{Core, SpanContext, SpanId};
use crate::field::{Field, Visit};
use crate::{Id, Metadata};

/// A span as one output sees it: its metadata, trace context, fields, timings and
/// the enclosing spans that this output enabled.
#[derive(Clone, Copy)]
pub struct SpanView<'a> {
    core: &'a Core,
    record: &'a Record,
    handle: Option<&'a Arc<Record>>,
    /// The output's position in its store.
    output: usize,
}

impl<'a> SpanView<'a> {
    pub(crate) fn new(
        core: &'a Core,
        record: &'a Record,
        handle: Option<&'a Arc<Record>>,
        output: usize,
    ) -> SpanView<'a> {
        SpanView { core, record, handle, output }
    }

    /// The span's metadata.
    pub fn metadata(&self) -> &'a Metadata {
        &self.record.metadata
    }

    /// The span's name.
    pub fn name(&self) -> &'static str {
        self.record.metadata.name()
    }

    /// The span's trace and span ids and sampling decision.
    pub fn context(&self) -> SpanContext {
        self.record.context
    }

    /// The trace state that a remote parent brought, if any.
    pub fn trace_state(&self) -> Option<&'a str> {
        self.record.trace_state.as_deref()
    }

    /// The same trace state, shared: keeping it copies no text.
    pub fn shared_trace_state(&self) -> Option<Arc<str>> {
        self.record.trace_state.clone()
    }

    /// The span's id in its store: what [`Span::id`](crate::Span::id) returns, given
    /// when first asked for.
    pub fn id(&self) -> Id {
        self.core.id_of(self.record, self.handle)
    }

    /// Whether the parent was given with `parent:` rather than taken from the
    /// current span.
    pub fn has_explicit_parent(&self) -> bool {
        self.record.explicit
    }

    /// How many enclosing spans this output enabled.
    pub fn depth(&self) -> usize {
        self.record.seen.get(self.output).map_or(0, |seen| seen.depth as usize)
    }

    /// The span id of the nearest enclosing span that this output enabled when the
    /// span was made, even once that span has closed; without one, that of the span of
    /// another process that the span's trace came from here with, if any (see
    /// [`parent_is_remote`](SpanView::parent_is_remote)).
    pub fn parent_span_id(&self) -> Option<SpanId> {
        self.record.seen.get(self.output).and_then(|seen| seen.parent_span)
    }

    /// Whether [`parent_span_id`](SpanView::parent_span_id) is that of a span of another
    /// process ([`propagation`](crate::propagation)).
    pub fn parent_is_remote(&self) -> bool {
        self.record.seen.get(self.output).is_some_and(|seen| seen.parent_remote)
    }

    /// The nearest enclosing span that this output enabled, while it is open.
    pub fn parent(&self) -> Option<SpanHandle<'a>> {
        let record = Core::nearest(self.record.parent(), self.output)?;
        Some(SpanHandle { core: self.core, record, output: self.output })
    }

    /// The enclosing spans this output enabled, outermost first.
    pub fn scope(&self) -> Vec<SpanHandle<'a>> {
        let mut chain = Vec::new();
        let mut at = self.parent();
        while let Some(span) = at {
            if chain.len() >= 1024 {
                break;
            }
            at = span.parent();
            chain.push(span);
        }
        chain.reverse();
        chain
    }

    /// Calls `f` with each recorded field's name and value, in the order they were
    /// first recorded.
    pub fn fields(&self, mut f: impl FnMut(&'static str, StoredValue<'_>)) {
        let names = self.record.metadata.fields();
        let state = self.record.lock();
        for (index, value) in state.fields.iter() {
            if let Some(name) = names.get(index) {
                f(name, value);
            }
        }
    }

    /// Hands each recorded field to `visitor`, as it was recorded.
    pub fn record_fields(&self, visitor: &mut dyn Visit) {
        let names = self.record.metadata.fields();
        let state = self.record.lock();
        for (index, value) in state.fields.iter() {
            if let Some(name) = names.get(index) {
                value.record(&Field::new(name, index), visitor);
            }
        }
    }

    /// Copies the span's recorded fields whole into `fields`, reusing its memory: for an
    /// output that keeps them after the span closes, such as the exporter.
    pub fn copy_fields(&self, fields: &mut SpanFields) {
        fields.clone_from(&self.record.lock().fields);
    }

    /// Runs `f` with what changes while the span is open (its fields, the spans it follows
    /// from, its start, this output's own data) under one lock: for an output that reads
    /// several of them at once, such as the exporter when a span closes. `f` reads them
    /// through the [`SpanState`] it is given, not through this view, whose readers of the
    /// same would wait for the lock that `f` holds.
    pub fn with_state<R>(&self, f: impl FnOnce(&mut SpanState<'_>) -> R) -> R {
        let mut state = self.record.lock();
        // Told of the close last: nothing reads the fields after it.
        let last = self.handle.is_none() && self.record.seen.last() == Some(self.output);
        f(&mut SpanState { state: &mut state, output: self.output, last })
    }

    /// Whether any field has a value.
    pub fn has_fields(&self) -> bool {
        !self.record.lock().fields.is_empty()
    }

    /// The trace contexts of the spans this one follows from, in the order given.
    pub fn follows_from(&self) -> Vec<SpanContext> {
        self.record.lock().follows_from.clone()
    }

    /// The time the span was entered (busy) and alive but not entered (idle) until
    /// now, when an output of the store [wants timings](super::Output::wants_timings).
    pub fn busy_idle(&self) -> Option<(Duration, Duration)> {
        Core::busy_idle(self.record)
    }

    /// When the span was made, when an output of the store wants timings or the start.
    pub fn created(&self) -> Option<std::time::Instant> {
        self.record.lock().timing.map(|timing| timing.created)
    }

    /// Runs `f` with this output's own data about the span, made with `T::default()`
    /// on first use and dropped when the span closes.
    pub fn with_data<T: Any + Send + Default, R>(&self, f: impl FnOnce(&mut T) -> R) -> R {
        let mut state = self.record.lock();
        if state.data.len() <= self.output {
            state.data.resize_with(self.output + 1, || None);
        }
        let slot = &mut state.data[self.output];
        if !slot.as_ref().is_some_and(|data| data.is::<T>()) {
            *slot = Some(Box::new(T::default()));
        }
        match slot.as_mut().and_then(|data| data.downcast_mut::<T>()) {
            Some(data) => f(data),
            None => f(&mut T::default()),
        }
    }

    /// Takes this output's own data about the span out, if it made any.
    pub fn take_data<T: Any + Send>(&self) -> Option<T> {
        take_data(&mut self.record.lock(), self.output)
    }
}

/// What changes while a span is open, as one output reads it under one lock
/// ([`SpanView::with_state`]).
pub struct SpanState<'a> {
    state: &'a mut State,
    output: usize,
    /// Whether the span is closing and this output is the last one told.
    last: bool,
}

impl SpanState<'_> {
    /// The recorded fields.
    pub fn fields(&self) -> &SpanFields {
        &self.state.fields
    }

    /// Puts the recorded fields into `fields`, whose memory they reuse: when the span is
    /// closing and no other output reads them after this one, by exchanging the two (the
    /// span takes `fields`' memory, cleared), else by copying them.
    pub fn take_fields(&mut self, fields: &mut SpanFields) {
        if self.last {
            fields.clear();
            std::mem::swap(fields, &mut self.state.fields);
        } else {
            fields.clone_from(&self.state.fields);
        }
    }

    /// The trace contexts of the spans this one follows from, in the order given.
    pub fn follows_from(&self) -> &[SpanContext] {
        &self.state.follows_from
    }

    /// When the span was made, when an output of the store wants timings or the start.
    pub fn created(&self) -> Option<std::time::Instant> {
        self.state.timing.map(|timing| timing.created)
    }

    /// Takes this output's own data about the span out, if it made any.
    pub fn take_data<T: Any + Send>(&mut self) -> Option<T> {
        take_data(self.state, self.output)
    }
}

impl fmt::Debug for SpanState<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("SpanState").field("fields", &self.state.fields).finish_non_exhaustive()
    }
}

/// Takes output `output`'s data of type `T` out of `state`, if it is there.
fn take_data<T: Any + Send>(state: &mut State, output: usize) -> Option<T> {
    let slot = state.data.get_mut(output)?;
    match slot.take()?.downcast::<T>() {
        Ok(data) => Some(*data),
        Err(other) => {
            *slot = Some(other);
            None
        }
    }
}

impl fmt::Debug for SpanView<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("SpanView")
            .field("name", &self.name())
            .field("context", &self.record.context)
            .finish_non_exhaustive()
    }
}

/// An open span held for an output, such as an enclosing span: it stays open while
/// held.
pub struct SpanHandle<'a> {
    core: &'a Core,
    record: Arc<Record>,
    output: usize,
}

impl<'a> SpanHandle<'a> {
    /// The nearest enclosing span that the output enabled, while it is open.
    pub fn parent(&self) -> Option<SpanHandle<'a>> {
        let record = Core::nearest(self.record.parent(), self.output)?;
        Some(SpanHandle { core: self.core, record, output: self.output })
    }

    /// The span, as the output sees it.
    pub fn view(&self) -> SpanView<'_> {
        SpanView::new(self.core, &self.record, Some(&self.record), self.output)
    }
}

impl fmt::Debug for SpanHandle<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.view().fmt(f)
    }
}
