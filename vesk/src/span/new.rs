//! Making a span once its call site knows it is enabled: in a store, in a subscriber of the
//! trait, or for the `log` facade alone.

use std::sync::Arc;

use super::entered::{current_lineage, current_record, lineage_in};
use super::Span;
use crate::__private::Site;
use crate::dispatch::{Dispatch, Holder};
use crate::field::{Value, ValueSet};
use crate::parent::ExplicitParent;
use crate::store::pool;
use crate::store::record::{Lineage, Record, Via};
use crate::store::{Core, Described, Sampler};
use crate::subscriber::{Attributes, Parent};
use crate::Metadata;

impl Span {
    /// Creates a span, once `span!` knows it is enabled: in `dispatch`'s
    /// subscriber when there is one, and reported to the `log` facade when
    /// `logged`. `parent` is `None` for the current span.
    pub(crate) fn new_enabled(
        site: usize,
        dispatch: Option<Holder>,
        metadata: &Metadata,
        parent: Option<ExplicitParent>,
        values: &[&dyn Value],
        logged: bool,
    ) -> Span {
        let set = ValueSet::new(metadata.fields(), 0, values);
        match dispatch {
            Some(Holder::Global(global)) => match global.store() {
                Some(store) => {
                    let core = store.core();
                    let lineage = store_lineage(core, global, parent);
                    let described = Described::Metadata(metadata);
                    core.new_span(site, Holder::Global(global), described, lineage, &set, logged)
                }
                None => subscriber_span(Holder::Global(global), metadata, parent, &set, logged),
            },
            Some(Holder::Scoped(scoped)) => {
                match scoped.store().map(|store| store.core().clone()) {
                    Some(core) => {
                        let lineage = store_lineage(&core, &scoped, parent);
                        let described = Described::Metadata(metadata);
                        core.new_span(
                            site,
                            Holder::Scoped(scoped),
                            described,
                            lineage,
                            &set,
                            logged,
                        )
                    }
                    None => subscriber_span(Holder::Scoped(scoped), metadata, parent, &set, logged),
                }
            }
            None if logged => {
                let lineage = match parent {
                    None => current_lineage(|_| true),
                    Some(explicit) => Lineage::explicit(explicit, |_| None),
                };
                Span::from_record(plain_record(metadata, lineage, &set, Via::Log, logged))
            }
            None => Span::none(),
        }
    }
}

/// Creates an enabled span of `site` inside the current span, in the store of the global
/// subscriber, when no thread has a scoped default and the `log` facade does not want it:
/// the common case.
#[inline(always)]
pub(crate) fn in_global_store(
    global: &'static Dispatch,
    key: usize,
    site: &Site,
    values: &[&dyn Value],
) -> Span {
    let Some(store) = global.store() else { return Span::none() };
    let core = store.core();
    let lineage = lineage_in(core);
    let set = ValueSet::new(site.fields, 0, values);
    core.new_span(key, Holder::Global(global), Described::Site(site), lineage, &set, false)
}

/// Where a new span of the store `core`, reached through `dispatch`, hangs.
fn store_lineage(core: &Core, dispatch: &Dispatch, parent: Option<ExplicitParent>) -> Lineage {
    match parent {
        None => current_lineage(|held| held.is_some_and(|d| d.same_as(dispatch))),
        Some(explicit) => Lineage::explicit(explicit, |id| core.find(id)),
    }
}

/// A record for a span of a subscriber of the trait, or of the `log` facade alone.
fn plain_record(
    metadata: &Metadata,
    lineage: Lineage,
    values: &ValueSet<'_>,
    via: Via,
    logged: bool,
) -> Arc<Record> {
    let mut handle = pool::take();
    if let Some(record) = Arc::get_mut(&mut handle) {
        let context = lineage.context(&Sampler::default());
        // The parent's record is not needed here.
        drop(record.begin(*metadata, context, lineage));
        record.via = via;
        #[cfg(feature = "log")]
        {
            record.logged = logged;
        }
        #[cfg(not(feature = "log"))]
        let _ = logged;
        // Only the bridge reads the fields of these spans.
        #[cfg(feature = "log")]
        if logged {
            record.state_mut().fields.record(values);
        }
        #[cfg(not(feature = "log"))]
        let _ = values;
    }
    handle
}

fn subscriber_span(
    holder: Holder,
    metadata: &Metadata,
    parent: Option<ExplicitParent>,
    values: &ValueSet<'_>,
    logged: bool,
) -> Span {
    let dispatch = holder.get();
    let current = current_record(|held| held.is_some_and(|d| d.same_as(dispatch)));
    let parent_kind = match &parent {
        Some(ExplicitParent::Local(explicit)) => Parent::Explicit(*explicit),
        // The subscriber knows no span of another process.
        Some(ExplicitParent::Remote(..)) => Parent::Explicit(None),
        None => Parent::Current(current.as_ref().and_then(|record| match &record.via {
            Via::Subscriber(id, _) => Some(*id),
            _ => None,
        })),
    };
    let id = dispatch.subscriber().new_span(&Attributes::new(metadata, *values, parent_kind));
    // The trace context follows the current span, or a remote parent.
    let lineage = match parent {
        None => Lineage::local(current, false),
        Some(explicit) => Lineage::explicit(explicit, |_| None),
    };
    Span::from_record(plain_record(metadata, lineage, values, Via::Subscriber(id, holder), logged))
}
