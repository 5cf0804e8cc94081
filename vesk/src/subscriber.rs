//! The interface between instrumented code and whatever collects its spans and events.

use core::fmt;
use core::num::NonZeroU64;

use crate::field::ValueSet;
use crate::{LevelFilter, Metadata};

/// Identifies a span to the subscriber that created it.
///
/// Ids are chosen by [`Subscriber::new_span`] and only mean something to that
/// subscriber.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Id(NonZeroU64);

impl Id {
    /// The id with number `n`.
    ///
    /// # Panics
    /// If `n` is zero.
    pub fn from_u64(n: u64) -> Id {
        Id(NonZeroU64::new(n).expect("span ids are never zero"))
    }

    /// The number of this id.
    pub const fn to_u64(self) -> u64 {
        self.0.get()
    }

    /// The number of this id.
    #[deprecated(since = "0.1.1", note = "`Id` is `Copy`: use `to_u64`")]
    pub const fn into_u64(self) -> u64 {
        self.to_u64()
    }
}

impl fmt::Debug for Id {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Id({})", self.0)
    }
}

/// Collects spans and events.
///
/// Instrumented code reaches the current subscriber through the thread's scoped
/// default or the global default (see [`dispatch`](crate::dispatch)). Every
/// method takes `&self`: a subscriber is shared between threads and uses interior
/// mutability for its state.
///
/// A span's life, as a subscriber sees it: [`new_span`](Subscriber::new_span)
/// once; then any number of [`record`](Subscriber::record),
/// [`record_follows_from`](Subscriber::record_follows_from) and
/// [`enter`](Subscriber::enter)/[`exit`](Subscriber::exit) pairs; finally
/// [`close_span`](Subscriber::close_span) once, when the last handle to the span
/// is dropped.
///
/// Methods added to this trait later always come with a default body, so an
/// implementation keeps compiling.
pub trait Subscriber: Send + Sync + 'static {
    /// Whether a span or event with this metadata should be created at all. Asked
    /// before any field value is evaluated; `false` makes the span disabled.
    fn enabled(&self, metadata: &Metadata) -> bool {
        let _ = metadata;
        true
    }

    /// The most verbose level this subscriber may ever enable. Levels it holds back
    /// are rejected by a single comparison at the call site, before
    /// [`enabled`](Subscriber::enabled) is asked. `None` means no limit.
    fn max_level_hint(&self) -> Option<LevelFilter> {
        None
    }

    /// The most verbose level this subscriber may ever enable for spans and events
    /// of `target`. While it is the global default, it is asked once per target
    /// and the answer is kept: less severe levels of that target are then rejected
    /// at the call site by one more comparison, before
    /// [`enabled`](Subscriber::enabled) is asked. `None` means no limit beyond
    /// [`max_level_hint`](Subscriber::max_level_hint), which is the default.
    ///
    /// A subscriber whose answer changes while it is installed calls
    /// [`dispatch::refresh`](crate::dispatch::refresh) afterwards.
    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        let _ = target;
        self.max_level_hint()
    }

    /// A new span was created; returns the id that names it from now on.
    fn new_span(&self, span: &Attributes<'_>) -> Id;

    /// Values were recorded on an existing span with [`Span::record`](crate::Span::record).
    fn record(&self, span: &Id, values: &ValueSet<'_>);

    /// `span` was marked as caused by `follows`, which is not its parent.
    fn record_follows_from(&self, span: &Id, follows: &Id);

    /// An event happened.
    fn event(&self, event: &Event<'_>);

    /// The current thread entered `span`.
    fn enter(&self, span: &Id);

    /// The current thread left `span`.
    fn exit(&self, span: &Id);

    /// The last handle to `span` was dropped; the id will not be used again.
    ///
    /// By default this calls the deprecated [`close`](Subscriber::close), so that
    /// implementations written against it keep working.
    fn close_span(&self, span: &Id) {
        #[allow(deprecated)]
        self.close(*span)
    }

    /// The store this subscriber is made of, if it is one (a [`Fanout`](crate::fanout::Fanout),
    /// say): spans then keep their record for its outputs.
    #[doc(hidden)]
    fn store_handle(&self) -> Option<crate::store::Store> {
        None
    }

    /// The last handle to `span` was dropped.
    #[deprecated(
        since = "0.1.1",
        note = "implement `close_span`, which takes `&Id` like every other method"
    )]
    fn close(&self, span: Id) {
        let _ = span;
    }
}

/// How the parent of a new span or event was determined.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Parent {
    /// No `parent:` was given: the parent is the span the thread is in, if any.
    Current(Option<Id>),
    /// `parent:` was given: the span it named, or none for a root.
    Explicit(Option<Id>),
}

impl Parent {
    /// The parent's id, or `None` for a root.
    pub fn id(&self) -> Option<Id> {
        match *self {
            Parent::Current(id) | Parent::Explicit(id) => id,
        }
    }
}

/// A new span as it is handed to [`Subscriber::new_span`].
#[derive(Clone, Copy, Debug)]
pub struct Attributes<'a> {
    metadata: &'a Metadata,
    values: ValueSet<'a>,
    parent: Parent,
}

impl<'a> Attributes<'a> {
    /// A new span described by `metadata`, with initial `values` and a `parent`.
    pub fn new(metadata: &'a Metadata, values: ValueSet<'a>, parent: Parent) -> Attributes<'a> {
        Attributes { metadata, values, parent }
    }

    /// The span's metadata.
    pub fn metadata(&self) -> &'a Metadata {
        self.metadata
    }

    /// The values given when the span was created.
    pub fn values(&self) -> &ValueSet<'a> {
        &self.values
    }

    /// The parent, and whether it was given or taken from the current span.
    pub fn parent(&self) -> Parent {
        self.parent
    }
}

/// An event as it is handed to [`Subscriber::event`].
#[derive(Clone, Copy, Debug)]
pub struct Event<'a> {
    metadata: &'a Metadata,
    values: ValueSet<'a>,
    parent: Parent,
}

impl<'a> Event<'a> {
    /// An event described by `metadata`, with its `values`, inside `parent`.
    pub fn new(metadata: &'a Metadata, values: ValueSet<'a>, parent: Parent) -> Event<'a> {
        Event { metadata, values, parent }
    }

    /// The event's metadata.
    pub fn metadata(&self) -> &'a Metadata {
        self.metadata
    }

    /// The event's values.
    pub fn values(&self) -> &ValueSet<'a> {
        &self.values
    }

    /// The span the event happened in, and whether it was given or taken from the
    /// current span.
    pub fn parent(&self) -> Parent {
        self.parent
    }
}
