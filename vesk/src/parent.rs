//! What a span may be given as its explicit parent, with `span!(parent: ..)` or
//! `#[instrument(parent = ..)]`.

use std::sync::Arc;

use crate::propagation::RemoteContext;
use crate::store::SpanContext;
use crate::Id;

/// A span's explicit parent: a span (`&span`, `span`), its id, an `Option<Id>`, `None` for
/// a root, or a [`RemoteContext`], the caller's span in another process, which
/// [`propagation::extract`](crate::propagation::extract) reads from a request.
///
/// ```
/// use vesk::propagation::extract;
///
/// let headers = [("traceparent", "00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01")];
/// let captured = vesk::testing::capture(|| {
///     let request = vesk::info_span!(parent: extract(&headers), "request");
///     vesk::info_span!(parent: &request, "child").in_scope(|| ());
///     vesk::info_span!(parent: None, "root").in_scope(|| ());
/// });
/// let trace = captured.span("request").context.trace_id().to_string();
/// assert_eq!(trace, "0af7651916cd43dd8448eb211c80319c");
/// assert_eq!(captured.span("child").context.trace_id().to_string(), trace);
/// assert_ne!(captured.span("root").context.trace_id().to_string(), trace);
/// ```
pub trait IntoParent {
    #[doc(hidden)]
    fn into_parent(self) -> ExplicitParent;
}

/// A parent as the runtime takes it.
#[doc(hidden)]
#[derive(Clone, Debug)]
pub enum ExplicitParent {
    /// A span of this process, by its id; `None` for a root.
    Local(Option<Id>),
    /// A span of another process, with its trace's trace state.
    Remote(SpanContext, Option<Arc<str>>),
}

impl<T: Into<Option<Id>>> IntoParent for T {
    fn into_parent(self) -> ExplicitParent {
        ExplicitParent::Local(self.into())
    }
}

/// None makes a root.
impl IntoParent for &RemoteContext {
    fn into_parent(self) -> ExplicitParent {
        match self.span_context() {
            Some(context) => ExplicitParent::Remote(context, self.trace_state_arc()),
            None => ExplicitParent::Local(None),
        }
    }
}

/// None makes a root.
impl IntoParent for RemoteContext {
    fn into_parent(self) -> ExplicitParent {
        (&self).into_parent()
    }
}
