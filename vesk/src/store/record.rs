//! The record of one open span, which the runtime keeps for every output.

use std::any::Any;
use std::sync::atomic::AtomicU64;
use std::sync::{Arc, Mutex, MutexGuard, Weak};
use std::time::{Duration, Instant};

use super::context::{SpanContext, SpanId, TraceId};
use super::fields::SpanFields;
use super::sampling::Sampler;
use crate::dispatch::Holder;
use crate::metadata::Kind;
use crate::parent::ExplicitParent;
use crate::{Id, Level, Metadata};

/// How a span reaches what collects it.
pub(crate) enum Via {
    /// Only the bridge to the `log` facade wants it.
    Log,
    /// A subscriber of the `Subscriber` trait, which gave the span this id.
    Subscriber(Id, Holder),
    /// The outputs of a store.
    Store(Holder),
}

/// What an output that enabled a span knows of where it stands; fixed when the span is
/// made.
#[derive(Clone, Copy, Debug, Default)]
pub(crate) struct Seen {
    /// How many enclosing spans the output enabled.
    pub depth: u32,
    /// The span id of the nearest of them, or of the remote parent of its trace in this
    /// process when there is none.
    pub parent_span: Option<SpanId>,
    /// Whether `parent_span` is that of the remote parent.
    pub parent_remote: bool,
}

/// A span that no output records (its trace is not sampled and no output that sees every
/// span wants it), as its handle and the entered stack keep it in place of a record: what
/// its children and the requests it makes need to carry its trace on.
#[derive(Clone, Debug)]
pub(crate) struct Light {
    pub context: SpanContext,
    /// The trace state of a remote parent, carried along the trace.
    pub trace_state: Option<Arc<str>>,
    /// The span id of the remote parent at the top of its ancestors, if any.
    pub remote_parent: Option<SpanId>,
    /// The nearest of its ancestors that has a record, if any: where the outputs that see
    /// its children find their parent.
    pub up: Option<Weak<Record>>,
}

/// Where a new span hangs: inside a span of this process, or of another one, or neither
/// (a root).
pub(crate) struct Lineage {
    pub parent: ParentSpan,
    /// Whether the parent was given with `parent:`.
    pub explicit: bool,
}

pub(crate) enum ParentSpan {
    Root,
    Record(Arc<Record>),
    /// A span of this process that no output records.
    Unrecorded(Light),
    /// A span of another process, with its trace's trace state.
    Remote(SpanContext, Option<Arc<str>>),
}

impl Lineage {
    /// Inside `local`, or a root without it.
    #[inline]
    pub(crate) fn local(local: Option<Arc<Record>>, explicit: bool) -> Lineage {
        let parent = match local {
            Some(record) => ParentSpan::Record(record),
            None => ParentSpan::Root,
        };
        Lineage { parent, explicit }
    }

    /// Where a span given the parent `parent` hangs; `find` finds a local span by its id.
    pub(crate) fn explicit(
        parent: ExplicitParent,
        find: impl FnOnce(Id) -> Option<Arc<Record>>,
    ) -> Lineage {
        match parent {
            ExplicitParent::Local(id) => Lineage::local(id.and_then(find), true),
            ExplicitParent::Remote(context, state) => {
                Lineage { parent: ParentSpan::Remote(context, state), explicit: true }
            }
        }
    }

    /// The trace context of a new span here: its parent's trace, or a new trace sampled as
    /// `sampler` decides.
    #[inline(always)]
    pub(crate) fn context(&self, sampler: &Sampler) -> SpanContext {
        match &self.parent {
            ParentSpan::Root => SpanContext::root(sampler),
            ParentSpan::Record(parent) => parent.context.child(),
            ParentSpan::Unrecorded(parent) => parent.context.child(),
            ParentSpan::Remote(remote, _) => remote.child_of_remote(sampler),
        }
    }

    /// The remote parent at the top of the new span's ancestors.
    #[inline]
    fn remote_parent(&self) -> Option<SpanId> {
        match &self.parent {
            ParentSpan::Root => None,
            ParentSpan::Record(parent) => parent.remote_parent,
            ParentSpan::Unrecorded(parent) => parent.remote_parent,
            ParentSpan::Remote(remote, _) => Some(remote.span_id()),
        }
    }

    /// The new span of `context` here, kept without a record.
    #[inline]
    pub(crate) fn into_light(self, context: SpanContext) -> Light {
        let remote_parent = self.remote_parent();
        match self.parent {
            ParentSpan::Unrecorded(parent) => {
                Light { context, trace_state: parent.trace_state, remote_parent, up: parent.up }
            }
            ParentSpan::Root => Light { context, trace_state: None, remote_parent, up: None },
            ParentSpan::Record(parent) => Light {
                context,
                trace_state: parent.trace_state.clone(),
                remote_parent,
                up: Some(Arc::downgrade(&parent)),
            },
            ParentSpan::Remote(_, state) => {
                Light { context, trace_state: state, remote_parent, up: None }
            }
        }
    }
}

/// The outputs whose [`Seen`] a record keeps in place; those of further outputs are kept
/// beside, in memory the record keeps from span to span.
pub(crate) const INLINE: usize = 4;

/// Which outputs of the store enabled a span, and what each of them knows of it. Only
/// the outputs that enabled the span have a `Seen`, so that a span costs nothing for the
/// outputs that do not want it.
#[derive(Debug, Default)]
pub(crate) struct Outputs {
    /// Bit `i` for output `i`, of the first 64.
    pub mask: u64,
    inline: [Seen; INLINE],
    /// Outputs from the fifth on: `None` where the output did not enable the span.
    more: Vec<Option<Seen>>,
}

impl Outputs {
    /// Whether output `index` enabled the span.
    #[inline]
    pub(crate) fn enabled(&self, index: usize) -> bool {
        if index < 64 {
            return self.mask & (1 << index) != 0;
        }
        self.more.get(index - INLINE).is_some_and(Option::is_some)
    }

    /// What output `index` knows of the span, if it enabled it.
    #[inline]
    pub(crate) fn get(&self, index: usize) -> Option<Seen> {
        if !self.enabled(index) {
            return None;
        }
        if index < INLINE {
            return Some(self.inline[index]);
        }
        self.more.get(index - INLINE).copied().flatten()
    }

    /// Output `index` enabled the span, seeing it as `seen`.
    #[inline]
    pub(crate) fn set(&mut self, index: usize, seen: Seen) {
        if index < 64 {
            self.mask |= 1 << index;
        }
        if index < INLINE {
            self.inline[index] = seen;
            return;
        }
        if self.more.len() <= index - INLINE {
            self.more.resize(index - INLINE + 1, None);
        }
        self.more[index - INLINE] = Some(seen);
    }

    /// The last output that enabled the span.
    #[inline]
    pub(crate) fn last(&self) -> Option<usize> {
        if let Some(index) = self.more.iter().rposition(Option::is_some) {
            return Some(index + INLINE);
        }
        (self.mask != 0).then(|| 63 - self.mask.leading_zeros() as usize)
    }

    /// Whether no output enabled the span.
    #[inline]
    pub(crate) fn is_empty(&self) -> bool {
        self.mask == 0 && self.more.is_empty()
    }

    /// The outputs that enabled the span, in order.
    #[inline]
    pub(crate) fn each(&self, count: usize, mut f: impl FnMut(usize)) {
        let mut mask = self.mask;
        while mask != 0 {
            let index = mask.trailing_zeros() as usize;
            mask &= mask - 1;
            f(index);
        }
        for index in 64..count.min(self.more.len() + INLINE) {
            if self.enabled(index) {
                f(index);
            }
        }
    }

    fn clear(&mut self) {
        self.mask = 0;
        self.more.clear();
    }
}

pub(crate) struct Record {
    pub metadata: Metadata,
    pub context: SpanContext,
    /// The span it was made in, if any (whichever output enabled it).
    pub parent: Option<Weak<Record>>,
    /// The trace state of a remote parent, carried along the trace.
    pub trace_state: Option<Arc<str>>,
    /// The span id of the remote parent at the top of this span's ancestors, if any.
    pub remote_parent: Option<SpanId>,
    pub via: Via,
    /// Whether entering and leaving the span is reported to the `log` facade.
    #[cfg(feature = "log")]
    pub logged: bool,
    /// The store's id of the span, given when first asked for; zero until then.
    pub id: AtomicU64,
    /// Whether the parent was given with `parent:`.
    pub explicit: bool,
    /// Whether an output that enabled the span reads its busy and idle time.
    pub timings: bool,
    /// Whether an output that enabled the span is told of entering and leaving it.
    pub enter_exit: bool,
    /// The outputs of the store that enabled the span.
    pub seen: Outputs,
    pub state: Mutex<State>,
    /// Whether the outputs have been told that the span closed.
    pub closed: bool,
    /// Whether this is the record of a span that no output records, made for its handle
    /// when one was shared or its id was asked for: it has no metadata.
    pub unrecorded: bool,
}

/// What changes while the span is open.
#[derive(Default)]
pub(crate) struct State {
    pub fields: SpanFields,
    /// The spans this one follows from.
    pub follows_from: Vec<SpanContext>,
    pub timing: Option<Timing>,
    /// Each output's own data about the span, made on first use.
    pub data: Vec<Option<Box<dyn Any + Send>>>,
}

static BLANK: Metadata = Metadata::new(Kind::Span, "", "", Level::TRACE, &[], "", "", 0);

impl Record {
    pub(crate) fn blank() -> Record {
        let one = SpanContext::new(
            match TraceId::new(1) {
                Some(id) => id,
                None => unreachable!(),
            },
            match SpanId::new(1) {
                Some(id) => id,
                None => unreachable!(),
            },
            true,
            false,
        );
        Record {
            metadata: BLANK,
            context: one,
            parent: None,
            trace_state: None,
            remote_parent: None,
            via: Via::Log,
            #[cfg(feature = "log")]
            logged: false,
            id: AtomicU64::new(0),
            explicit: false,
            timings: false,
            enter_exit: false,
            seen: Outputs::default(),
            state: Mutex::new(State::default()),
            closed: true,
            unrecorded: false,
        }
    }

    pub(crate) fn lock(&self) -> MutexGuard<'_, State> {
        // Every change of the state is complete before anything can panic: the values
        // are formatted before they are stored.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Whether entering and leaving the span is reported to the `log` facade.
    #[inline]
    pub(crate) fn is_logged(&self) -> bool {
        #[cfg(feature = "log")]
        return self.logged;
        #[cfg(not(feature = "log"))]
        false
    }

    /// The state, for the one who holds the record alone.
    pub(crate) fn state_mut(&mut self) -> &mut State {
        self.state.get_mut().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Begins the record of a new span of `metadata` and `context` where `lineage` says:
    /// its parent and the trace state it carries. Hands back the parent's record, or that
    /// of its nearest ancestor that has one.
    #[inline(always)]
    pub(crate) fn begin(
        &mut self,
        metadata: Metadata,
        context: SpanContext,
        lineage: Lineage,
    ) -> Option<Arc<Record>> {
        self.metadata = metadata;
        self.context = context;
        self.explicit = lineage.explicit;
        self.closed = false;
        if let ParentSpan::Root = lineage.parent {
            // Nothing to let go of: spare the call that would drop it.
            std::mem::forget(lineage);
            return None;
        }
        // A reset record has no trace state, remote parent or parent to forget.
        match lineage.parent {
            ParentSpan::Record(parent) => {
                if parent.trace_state.is_some() {
                    self.trace_state.clone_from(&parent.trace_state);
                }
                self.remote_parent = parent.remote_parent;
                self.parent = Some(Arc::downgrade(&parent));
                Some(parent)
            }
            other => self.begin_far(other),
        }
    }

    /// [`begin`](Record::begin) below a remote parent or a span without a record.
    #[cold]
    #[inline(never)]
    fn begin_far(&mut self, parent: ParentSpan) -> Option<Arc<Record>> {
        match parent {
            ParentSpan::Unrecorded(parent) => {
                self.trace_state = parent.trace_state;
                self.remote_parent = parent.remote_parent;
                let record = parent.up.as_ref().and_then(Weak::upgrade);
                self.parent = parent.up;
                record
            }
            ParentSpan::Remote(remote, state) => {
                self.trace_state = state;
                self.remote_parent = Some(remote.span_id());
                None
            }
            ParentSpan::Root | ParentSpan::Record(_) => None,
        }
    }

    /// Begins the record of the span `light`, which no output records, for what needs a
    /// record of it: a handle shared with others, an id to find it by.
    pub(crate) fn begin_light(&mut self, light: &Light) {
        self.metadata = BLANK;
        self.unrecorded = true;
        self.context = light.context;
        self.trace_state.clone_from(&light.trace_state);
        self.remote_parent = light.remote_parent;
        self.parent.clone_from(&light.up);
        self.explicit = false;
        self.closed = false;
    }

    /// The parent record, while it is open.
    pub(crate) fn parent(&self) -> Option<Arc<Record>> {
        self.parent.as_ref().and_then(Weak::upgrade)
    }

    /// Sets how the span reaches what collects it.
    #[inline]
    pub(crate) fn set_via(&mut self, via: Via) {
        match std::mem::replace(&mut self.via, via) {
            // Nothing to let go of (a reset record, the global subscriber's plain
            // reference): spare the call that would drop it.
            old @ (Via::Log | Via::Store(Holder::Global(_))) => std::mem::forget(old),
            old => drop(old),
        }
    }

    /// Forgets the span, keeping the memory for the next one.
    #[inline]
    pub(crate) fn reset(&mut self) {
        if self.parent.is_some() {
            self.parent = None;
        }
        if self.trace_state.is_some() {
            self.trace_state = None;
        }
        self.remote_parent = None;
        self.unrecorded = false;
        self.set_via(Via::Log);
        *self.id.get_mut() = 0;
        self.seen.clear();
        let state = self.state_mut();
        state.fields.clear();
        state.follows_from.clear();
        state.timing = None;
        state.data.clear();
    }
}

/// The clock of one span: started when it was made, running "busy" while the span is
/// entered on at least one thread.
#[derive(Clone, Copy, Debug)]
pub(crate) struct Timing {
    pub created: Instant,
    /// How many enters are not yet matched by an exit.
    entered: u32,
    /// When `entered` last went from zero to one.
    since: Instant,
    busy: Duration,
}

impl Timing {
    pub(crate) fn start() -> Timing {
        let now = Instant::now();
        Timing { created: now, entered: 0, since: now, busy: Duration::ZERO }
    }

    pub(crate) fn enter(&mut self) {
        if self.entered == 0 {
            self.since = Instant::now();
        }
        self.entered += 1;
    }

    pub(crate) fn exit(&mut self) {
        match self.entered {
            0 => {}
            1 => {
                self.entered = 0;
                self.busy += self.since.elapsed();
            }
            _ => self.entered -= 1,
        }
    }

    /// The busy and idle time until `now`; a span still entered counts as busy up to now.
    pub(crate) fn busy_idle(&self, now: Instant) -> (Duration, Duration) {
        let mut busy = self.busy;
        if self.entered > 0 {
            busy += now.saturating_duration_since(self.since);
        }
        let alive = now.saturating_duration_since(self.created);
        (busy, alive.saturating_sub(busy))
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn busy_time_runs_only_while_entered() {
        let mut timing = Timing::start();
        std::thread::sleep(Duration::from_millis(20));
        timing.enter();
        timing.enter(); // nested: the clock keeps running once
        std::thread::sleep(Duration::from_millis(20));
        timing.exit();
        std::thread::sleep(Duration::from_millis(5));
        timing.exit();
        timing.exit(); // an unmatched exit changes nothing
        let (busy, idle) = timing.busy_idle(Instant::now());
        assert!(busy >= Duration::from_millis(25), "busy {busy:?}");
        assert!(idle >= Duration::from_millis(20), "idle {idle:?}");
    }
}
