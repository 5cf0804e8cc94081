//! Trace context: the ids that join a span to its trace, the same in every output.
//!
//! A root span draws a random 128-bit trace id and a random 64-bit span id; a child keeps
//! its parent's trace id and takes the next number of its thread's generator. The
//! generator of each thread is seeded once from the process's random keys (those of std's
//! `RandomState`, which the operating system provides) and advanced by one multiply per
//! id, so that ids are random-looking, unique in practice, and never zero.

use core::fmt;
use core::num::{NonZeroU128, NonZeroU64};
use std::cell::Cell;
use std::hash::{BuildHasher, Hasher};

use super::sampling::Sampler;

/// The 128-bit id of a trace, shared by every span in it; never zero. Shown as 32
/// lowercase hexadecimal digits, as W3C trace context and OTLP's JSON write it.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct TraceId(NonZeroU128);

/// The 64-bit id of a span within its trace; never zero. Shown as 16 lowercase
/// hexadecimal digits.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct SpanId(NonZeroU64);

impl TraceId {
    /// The id `n`, or `None` for zero, which is no id.
    pub const fn new(n: u128) -> Option<TraceId> {
        match NonZeroU128::new(n) {
            Some(n) => Some(TraceId(n)),
            None => None,
        }
    }

    /// The id as a number.
    pub const fn to_u128(self) -> u128 {
        self.0.get()
    }

    /// The id's 16 bytes, most significant first, as OTLP sends them.
    pub const fn to_bytes(self) -> [u8; 16] {
        self.0.get().to_be_bytes()
    }
}

impl SpanId {
    /// The id `n`, or `None` for zero, which is no id.
    pub const fn new(n: u64) -> Option<SpanId> {
        match NonZeroU64::new(n) {
            Some(n) => Some(SpanId(n)),
            None => None,
        }
    }

    /// The id as a number.
    pub const fn to_u64(self) -> u64 {
        self.0.get()
    }

    /// The id's 8 bytes, most significant first, as OTLP sends them.
    pub const fn to_bytes(self) -> [u8; 8] {
        self.0.get().to_be_bytes()
    }
}

impl fmt::Display for TraceId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:032x}", self.0)
    }
}

impl fmt::Debug for TraceId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "TraceId({self})")
    }
}

impl fmt::Display for SpanId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:016x}", self.0)
    }
}

impl fmt::Debug for SpanId {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "SpanId({self})")
    }
}

/// Where a span stands in its trace: its trace and span ids, and whether the trace is
/// sampled (recorded by the backends). The store's [`Sampler`] decides for a trace that
/// starts here; a parent that came from another process (through
/// [`propagation`](crate::propagation)) brings its own decision, which a parent-based
/// sampler follows.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct SpanContext {
    trace_id: TraceId,
    span_id: SpanId,
    sampled: bool,
    remote: bool,
}

impl SpanContext {
    /// A context of the given ids; `remote` says that it came from another process.
    pub const fn new(trace_id: TraceId, span_id: SpanId, sampled: bool, remote: bool) -> Self {
        SpanContext { trace_id, span_id, sampled, remote }
    }

    /// The trace this span belongs to.
    pub const fn trace_id(&self) -> TraceId {
        self.trace_id
    }

    /// This span's id.
    pub const fn span_id(&self) -> SpanId {
        self.span_id
    }

    /// Whether the trace is sampled.
    pub const fn is_sampled(&self) -> bool {
        self.sampled
    }

    /// Whether this context came from another process.
    pub const fn is_remote(&self) -> bool {
        self.remote
    }

    /// A new root: a trace of its own, sampled as `sampler` decides.
    #[inline]
    pub(crate) fn root(sampler: &Sampler) -> SpanContext {
        // Two steps of the generator: the trace id is both, the span id a mix of them
        // (random as well, and never zero).
        let (high, low) = (next(), next());
        let trace_id = match TraceId::new((u128::from(high) << 64) | u128::from(low)) {
            Some(id) => id,
            None => return SpanContext::root_again(sampler),
        };
        let span_id = match SpanId::new(high.rotate_left(32) ^ low) {
            Some(id) => id,
            None => return SpanContext::root_again(sampler),
        };
        let sampled = sampler.samples_root(trace_id);
        SpanContext { trace_id, span_id, sampled, remote: false }
    }

    #[cold]
    fn root_again(sampler: &Sampler) -> SpanContext {
        SpanContext::root(sampler)
    }

    /// A span of this process whose parent `self` came from another one: the same trace,
    /// a new span id, sampled as `sampler` decides.
    pub(crate) fn child_of_remote(&self, sampler: &Sampler) -> SpanContext {
        SpanContext {
            trace_id: self.trace_id,
            span_id: span_id(),
            sampled: sampler.samples_child_of_remote(self),
            remote: false,
        }
    }

    /// A child of `self`: the same trace and sampling decision, a new span id.
    pub(crate) fn child(&self) -> SpanContext {
        SpanContext {
            trace_id: self.trace_id,
            span_id: span_id(),
            sampled: self.sampled,
            remote: false,
        }
    }
}

fn span_id() -> SpanId {
    loop {
        if let Some(id) = SpanId::new(next()) {
            return id;
        }
    }
}

thread_local! {
    /// The state of this thread's generator; zero until first used.
    static STATE: Cell<u64> = const { Cell::new(0) };
}

/// The next number of this thread's generator (wyrand: an add and a widening multiply).
#[inline]
fn next() -> u64 {
    let state = STATE
        .try_with(|state| {
            let mut s = state.get();
            if s == 0 {
                s = seed();
            }
            s = s.wrapping_add(0xa076_1d64_78bd_642f);
            state.set(s);
            s
        })
        .unwrap_or_else(|_| seed());
    let wide = u128::from(state) * u128::from(state ^ 0xe703_7ed1_a0b4_28db);
    (wide as u64) ^ ((wide >> 64) as u64)
}

#[cold]
fn seed() -> u64 {
    // Each `RandomState` holds keys drawn from the operating system (then varied per
    // instance); hashing the thread's address space position mixes in the thread.
    let marker = 0u8;
    let mut hasher = std::collections::hash_map::RandomState::new().build_hasher();
    hasher.write_usize(&marker as *const u8 as usize);
    hasher.finish() | 1
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn ids_are_written_as_fixed_width_hex() {
        let trace = TraceId::new(0xab).unwrap();
        assert_eq!(trace.to_string(), "000000000000000000000000000000ab");
        assert_eq!(SpanId::new(0x1f).unwrap().to_string(), "000000000000001f");
        assert_eq!(TraceId::new(0), None);
        assert_eq!(SpanId::new(0), None);
    }

    #[test]
    fn children_keep_the_trace_and_get_new_span_ids() {
        let root = SpanContext::root(&Sampler::default());
        let other = SpanContext::root(&Sampler::default());
        assert_ne!(root.trace_id(), other.trace_id());
        let children: Vec<SpanContext> = (0..1000).map(|_| root.child()).collect();
        assert!(children.iter().all(|child| child.trace_id() == root.trace_id()));
        let mut ids: Vec<u64> = children.iter().map(|c| c.span_id().to_u64()).collect();
        ids.sort_unstable();
        ids.dedup();
        assert_eq!(ids.len(), 1000, "span ids do not repeat");
        let other_thread =
            std::thread::spawn(|| SpanContext::root(&Sampler::default())).join().unwrap();
        assert_ne!(other_thread.trace_id(), root.trace_id());
    }
}
