//! Stores and the `Subscriber` trait: a subscriber written against the trait joins a
//! store as one more output, and a store answers the trait's calls, for code that
//! hands spans to it by id (a subscriber that forwards to a capture, say).

use std::sync::Arc;

use super::record::Lineage;
use super::{ById, Core, Described, Output, SpanView, Store};
use crate::dispatch::{Dispatch, Holder};
use crate::field::ValueSet;
use crate::subscriber::{Attributes, Event, Parent};
use crate::{Id, LevelFilter, Metadata, Subscriber};

/// A subscriber of the trait as an output: it gets the trait's calls with ids of its
/// own, which each span keeps in its record.
pub(crate) struct SubscriberOutput {
    dispatch: Dispatch,
}

/// The id the subscriber gave a span.
#[derive(Default)]
struct Own(Option<Id>);

impl SubscriberOutput {
    pub(crate) fn new(dispatch: Dispatch) -> SubscriberOutput {
        SubscriberOutput { dispatch }
    }

    fn subscriber(&self) -> &dyn Subscriber {
        self.dispatch.subscriber()
    }
}

fn own(span: &SpanView<'_>) -> Option<Id> {
    span.with_data(|own: &mut Own| own.0)
}

fn kind(parent: Parent, id: Option<Id>) -> Parent {
    match parent {
        Parent::Explicit(_) => Parent::Explicit(id),
        Parent::Current(_) => Parent::Current(id),
    }
}

impl Output for SubscriberOutput {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.subscriber().enabled(metadata)
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        self.subscriber().max_level_hint()
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.subscriber().target_max_level(target)
    }

    fn on_new_span(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let parent = span.parent().and_then(|parent| own(&parent.view()));
        let parent = match span.has_explicit_parent() {
            true => Parent::Explicit(parent),
            false => Parent::Current(parent),
        };
        let id = self.subscriber().new_span(&Attributes::new(span.metadata(), *values, parent));
        span.with_data(|own: &mut Own| own.0 = Some(id));
    }

    fn on_record(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        if let Some(id) = own(span) {
            self.subscriber().record(&id, values);
        }
    }

    fn on_follows_from(&self, span: &SpanView<'_>, cause: &SpanView<'_>) {
        if let (Some(id), Some(cause)) = (own(span), own(cause)) {
            self.subscriber().record_follows_from(&id, &cause);
        }
    }

    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let parent = kind(event.parent(), span.and_then(own));
        self.subscriber().event(&Event::new(event.metadata(), *event.values(), parent));
    }

    fn on_enter(&self, span: &SpanView<'_>) {
        if let Some(id) = own(span) {
            self.subscriber().enter(&id);
        }
    }

    fn on_exit(&self, span: &SpanView<'_>) {
        if let Some(id) = own(span) {
            self.subscriber().exit(&id);
        }
    }

    fn on_close(&self, span: &SpanView<'_>) {
        if let Some(id) = own(span) {
            self.subscriber().close_span(&id);
        }
    }
}

impl Store {
    fn find(&self, id: &Id) -> Option<Arc<super::Record>> {
        self.core.find(*id)
    }
}

/// A store reached through the trait: spans made by [`new_span`](Subscriber::new_span)
/// are kept by id until [`close_span`](Subscriber::close_span).
impl Subscriber for Store {
    fn enabled(&self, metadata: &Metadata) -> bool {
        self.core.enabled(metadata)
    }

    fn max_level_hint(&self) -> Option<LevelFilter> {
        self.core.max_level_hint()
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.core.target_max_level(target)
    }

    fn new_span(&self, span: &Attributes<'_>) -> Id {
        let parent = span.parent().id().and_then(|id| self.find(&id));
        let explicit = matches!(span.parent(), Parent::Explicit(_));
        let holder = Holder::Scoped(Dispatch::of_store(self.clone()));
        let lineage = Lineage::local(parent, explicit);
        let described = Described::Metadata(span.metadata());
        let made = self.core.new_span(0, holder, described, lineage, span.values(), false);
        let Some(record) = made.into_record() else { return Id::from_u64(u64::MAX) };
        let id = self.core.id_of(&record, None);
        self.core.by_id().insert(id.to_u64(), ById::Owned(record));
        id
    }

    fn record(&self, span: &Id, values: &ValueSet<'_>) {
        if let Some(record) = self.find(span) {
            self.core.record(&record, values);
        }
    }

    fn record_follows_from(&self, span: &Id, follows: &Id) {
        if let (Some(record), Some(cause)) = (self.find(span), self.find(follows)) {
            self.core.follows_from(&record, &cause);
        }
    }

    fn event(&self, event: &Event<'_>) {
        let parent = event.parent().id().and_then(|id| self.find(&id));
        let explicit = matches!(event.parent(), Parent::Explicit(_));
        self.core.event(event.metadata(), event.values(), parent, explicit);
    }

    fn enter(&self, span: &Id) {
        if let Some(record) = self.find(span) {
            self.core.enter(&record);
        }
    }

    fn exit(&self, span: &Id) {
        if let Some(record) = self.find(span) {
            self.core.exit(&record);
        }
    }

    fn close_span(&self, span: &Id) {
        let removed = self.core.by_id().remove(&span.to_u64());
        if let Some(ById::Owned(mut record)) = removed {
            // Closed now if nothing else holds it, else when the last holder lets go.
            if let Some(record) = Arc::get_mut(&mut record) {
                Core::close_record(record);
            }
        }
    }

    fn store_handle(&self) -> Option<Store> {
        Some(self.clone())
    }
}
