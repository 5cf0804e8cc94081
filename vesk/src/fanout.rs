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

use std::collections::HashMap;
use std::fmt;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Mutex, MutexGuard};

use crate::dispatch::Dispatch;
use crate::field::ValueSet;
use crate::subscriber::{Attributes, Event, Parent};
use crate::{Id, LevelFilter, Metadata, Subscriber};

const SHARDS: usize = 16;

/// A subscriber that hands everything to several others; made with [`Fanout::new`]
/// and [`Fanout::and`].
pub struct Fanout {
    children: Vec<Dispatch>,
    next_id: AtomicU64,
    /// The open spans by the fan-out's own id, split by id so that threads rarely meet
    /// on one lock.
    spans: [Mutex<HashMap<u64, Vec<Slot>>>; SHARDS],
}

/// What one child knows of a span of the fan-out.
#[derive(Clone, Copy)]
struct Slot {
    /// The child's id of the span, if the child enabled it.
    own: Option<Id>,
    /// The parent to give the child for spans and events inside this span: its own id,
    /// or the nearest enclosing span that the child enabled.
    nearest: Option<Id>,
}

impl Fanout {
    /// A fan-out to `first` alone; add others with [`and`](Fanout::and).
    pub fn new(first: impl Into<Dispatch>) -> Fanout {
        Fanout {
            children: vec![first.into()],
            next_id: AtomicU64::new(1),
            spans: Default::default(),
        }
    }

    /// Also hands everything to `next`.
    pub fn and(mut self, next: impl Into<Dispatch>) -> Fanout {
        self.children.push(next.into());
        self
    }

    fn shard(&self, id: u64) -> MutexGuard<'_, HashMap<u64, Vec<Slot>>> {
        // The maps are only changed by single inserts and removals, so a panic elsewhere
        // cannot leave one inconsistent.
        self.spans[id as usize % SHARDS].lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    fn slots(&self, id: &Id) -> Option<Vec<Slot>> {
        self.shard(id.to_u64()).get(&id.to_u64()).cloned()
    }

    /// The parent as child `index` should see it.
    fn translate(parent: Parent, slots: Option<&[Slot]>, index: usize) -> Parent {
        let nearest = slots.and_then(|slots| slots.get(index)).and_then(|slot| slot.nearest);
        match parent {
            Parent::Current(Some(_)) => Parent::Current(nearest),
            Parent::Explicit(Some(_)) => Parent::Explicit(nearest),
            root => root,
        }
    }

    /// Calls `f` with each child that has the span `id`, and its id there.
    fn each_own(&self, id: &Id, mut f: impl FnMut(&dyn Subscriber, &Id)) {
        if let Some(slots) = self.slots(id) {
            for (child, slot) in self.children.iter().zip(&slots) {
                if let Some(own) = &slot.own {
                    f(child.subscriber(), own);
                }
            }
        }
    }
}

impl fmt::Debug for Fanout {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Fanout").field("children", &self.children).finish_non_exhaustive()
    }
}

impl Subscriber for Fanout {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.children.iter().any(|child| child.subscriber().enabled(metadata))
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        self.children.iter().try_fold(LevelFilter::OFF, |most, child| {
            child.subscriber().max_level_hint().map(|hint| most.union(hint))
        })
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.children.iter().try_fold(LevelFilter::OFF, |most, child| {
            child.subscriber().target_max_level(target).map(|level| most.union(level))
        })
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let parent_slots = span.parent().id().and_then(|parent| self.slots(&parent));
        let slots = self
            .children
            .iter()
            .enumerate()
            .map(|(index, child)| {
                let parent = Fanout::translate(span.parent(), parent_slots.as_deref(), index);
                let child = child.subscriber();
                if child.enabled(span.metadata()) {
                    let own =
                        child.new_span(&Attributes::new(span.metadata(), *span.values(), parent));
                    Slot { own: Some(own), nearest: Some(own) }
                } else {
                    Slot { own: None, nearest: parent.id() }
                }
            })
            .collect();
        let id = self.next_id.fetch_add(1, Ordering::Relaxed);
        self.shard(id).insert(id, slots);
        Id::from_u64(id)
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        self.each_own(span, |child, own| child.record(own, values));
    }

    fn record_follows_from(&self, span: &Id, follows: &Id) {
        let (Some(spans), Some(causes)) = (self.slots(span), self.slots(follows)) else { return };
        for ((child, slot), cause) in self.children.iter().zip(&spans).zip(&causes) {
            if let (Some(own), Some(cause)) = (&slot.own, &cause.own) {
                child.subscriber().record_follows_from(own, cause);
            }
        }
    }

    fn event(&self, event: &Event<'_>) {
        let parent_slots = event.parent().id().and_then(|parent| self.slots(&parent));
        for (index, child) in self.children.iter().enumerate() {
            let child = child.subscriber();
            if child.enabled(event.metadata()) {
                let parent = Fanout::translate(event.parent(), parent_slots.as_deref(), index);
                child.event(&Event::new(event.metadata(), *event.values(), parent));
            }
        }
    }

    fn enter(&self, span: &Id) {
        self.each_own(span, |child, own| child.enter(own));
    }

    fn exit(&self, span: &Id) {
        self.each_own(span, |child, own| child.exit(own));
    }

    fn close_span(&self, span: &Id) {
        let slots = self.shard(span.to_u64()).remove(&span.to_u64());
        for (child, slot) in self.children.iter().zip(slots.iter().flatten()) {
            if let Some(own) = &slot.own {
                child.subscriber().close_span(own);
            }
        }
    }
}
