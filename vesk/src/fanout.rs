//! Several subscribers at once: every span and event goes to each subscriber that
//! enables it, so a program can print and export at the same time.
//!
//! ```
//! use vesk::fanout::Fanout;
//! use vesk::testing::Capture;
//! use vesk::LevelFilter;
//!
//! let everything = Capture::new();
//! let warnings = Capture::new().with_max_level(LevelFilter::WARN);
//! let both = Fanout::new(everything.clone()).and(warnings.clone());
//! vesk::dispatch::with_default(both, || {
//!     let span = vesk::span!(vesk::Level::INFO, "request");
//!     let _entered = span.enter();
//!     vesk::event!(vesk::Level::WARN, "slow");
//! });
//! assert_eq!(everything.snapshot().span("request").events().len(), 1);
//! assert_eq!(warnings.snapshot().events()[0].message(), Some("slow"));
//! assert!(warnings.snapshot().spans().is_empty());
//! ```
//!
//! Each subscriber sees a consistent tree of its own: a span that one of them does not
//! enable is skipped there, and that subscriber sees its children under the nearest
//! enclosing span it did enable.

use std::fmt;

use crate::dispatch::Dispatch;
use crate::field::ValueSet;
use crate::store::Store;
use crate::subscriber::{Attributes, Event};
use crate::{Id, LevelFilter, Metadata, Subscriber};

/// A subscriber that hands everything to several others; made with [`Fanout::new`]
/// and [`Fanout::and`].
///
/// It is a [`Store`] of the outputs it is given: the printer, the JSON lines, a capture
/// or an exporter join it as outputs, each with its own filter, and read the one record
/// each span keeps; a subscriber of the [`Subscriber`] trait joins as an output that
/// gets the trait's calls.
#[derive(Clone)]
pub struct Fanout {
    store: Store,
}

impl Fanout {
    /// A fan-out to `first` alone; add others with [`and`](Fanout::and).
    pub fn new(first: impl Into<Dispatch>) -> Fanout {
        Fanout { store: Store::new() }.and(first)
    }

    /// Also hands everything to `next`.
    pub fn and(self, next: impl Into<Dispatch>) -> Fanout {
        let next = next.into();
        let store = match next.store() {
            Some(outputs) => self.store.with_store(outputs),
            None => self.store.with_subscriber(next),
        };
        Fanout { store }
    }
}

impl fmt::Debug for Fanout {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Fanout").field(&self.store).finish()
    }
}

/// The trait's calls go to the store; spans made through `span!` keep their record
/// for the outputs instead.
impl Subscriber for Fanout {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.store.enabled(metadata)
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        self.store.max_level_hint()
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.store.target_max_level(target)
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        self.store.new_span(span)
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.store.record(span, values)
    }

    fn record_follows_from(&self, span: &Id, follows: &Id) {
        self.store.record_follows_from(span, follows)
    }

    fn event(&self, event: &Event<'_>) {
        self.store.event(event)
    }

    fn enter(&self, span: &Id) {
        self.store.enter(span)
    }

    fn exit(&self, span: &Id) {
        self.store.exit(span)
    }

    fn close_span(&self, span: &Id) {
        self.store.close_span(span)
    }

    fn store_handle(&self) -> Option<Store> {
        Some(self.store.clone())
    }
}
