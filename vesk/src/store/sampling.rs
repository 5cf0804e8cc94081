//! Which traces are sampled, that is, recorded by the outputs that honour sampling (the
//! exporter): decided once, where a trace starts in this process, and carried along by
//! every span of it, to other processes too (the `sampled` flag of `traceparent`).
//!
//! A store takes the sampler of its first output that has one
//! ([`Output::sampler`](super::Output::sampler)). A span of a trace that is not sampled
//! still has its ids, so that its children and the requests it makes carry the decision
//! on, but no output that honours sampling sees it; when no other output wants it, the
//! store records nothing of it at all.

use core::fmt;

use super::context::{SpanContext, TraceId};

/// Decides which traces are sampled; the names are those of `OTEL_TRACES_SAMPLER`.
///
/// - [`always_on`](Sampler::always_on), [`always_off`](Sampler::always_off): every trace,
///   or none;
/// - [`trace_id_ratio`](Sampler::trace_id_ratio): that share of the traces, chosen by the
///   trace id alone, so that processes sampling at the same ratio keep the same traces
///   whole;
/// - [`parent_based`](Sampler::parent_based): a span whose parent came from another
///   process follows the parent's decision, and only traces that start here are decided
///   by the rule. The default is `parentbased_always_on`.
///
/// The children of a span in this process always keep its decision.
///
/// ```
/// use vesk::store::Sampler;
///
/// assert_eq!(Sampler::default(), Sampler::always_on().parent_based());
/// assert_eq!(Sampler::trace_id_ratio(0.25).parent_based().to_string(), "parentbased_traceidratio 0.25");
/// ```
#[derive(Clone, Copy, Debug, PartialEq)]
pub struct Sampler {
    rule: Rule,
    parent_based: bool,
}

#[derive(Clone, Copy, Debug, PartialEq)]
enum Rule {
    AlwaysOn,
    AlwaysOff,
    /// The share of traces kept, and the lowest 56-bit value of a trace id's last seven
    /// bytes that is kept.
    Ratio(f64, u64),
}

/// Trace ids are random in their last seven bytes (the W3C trace context's random trace
/// id flag promises as much): their value is uniform below this.
const RANDOM_RANGE: u64 = 1 << 56;

impl Default for Sampler {
    fn default() -> Sampler {
        Sampler::always_on().parent_based()
    }
}

impl Sampler {
    /// Every trace is sampled.
    pub const fn always_on() -> Sampler {
        Sampler { rule: Rule::AlwaysOn, parent_based: false }
    }

    /// No trace is sampled.
    pub const fn always_off() -> Sampler {
        Sampler { rule: Rule::AlwaysOff, parent_based: false }
    }

    /// The share `ratio` (from 0 to 1) of the traces is sampled: those whose trace id,
    /// read as a number in its last seven bytes, lies in the top `ratio` of its range. A
    /// ratio outside 0 to 1 is taken as the nearest of them (not a number as 0) here;
    /// the exporter's builder refuses it.
    pub fn trace_id_ratio(ratio: f64) -> Sampler {
        let clamped = if ratio.is_nan() { 0.0 } else { ratio.clamp(0.0, 1.0) };
        let threshold = ((1.0 - clamped) * RANDOM_RANGE as f64) as u64;
        Sampler { rule: Rule::Ratio(ratio, threshold.min(RANDOM_RANGE)), parent_based: false }
    }

    /// The same rule for traces that start here; a span whose parent came from another
    /// process follows its parent's decision.
    pub const fn parent_based(self) -> Sampler {
        Sampler { rule: self.rule, parent_based: true }
    }

    /// Whether a parent from another process decides for its children.
    pub const fn is_parent_based(&self) -> bool {
        self.parent_based
    }

    /// The ratio of a [`trace_id_ratio`](Sampler::trace_id_ratio) sampler, as given.
    pub const fn ratio(&self) -> Option<f64> {
        match self.rule {
            Rule::Ratio(ratio, _) => Some(ratio),
            _ => None,
        }
    }

    /// The sampler's name as `OTEL_TRACES_SAMPLER` writes it (`parentbased_always_on`).
    pub const fn name(&self) -> &'static str {
        match (self.parent_based, self.rule) {
            (false, Rule::AlwaysOn) => "always_on",
            (false, Rule::AlwaysOff) => "always_off",
            (false, Rule::Ratio(..)) => "traceidratio",
            (true, Rule::AlwaysOn) => "parentbased_always_on",
            (true, Rule::AlwaysOff) => "parentbased_always_off",
            (true, Rule::Ratio(..)) => "parentbased_traceidratio",
        }
    }

    /// Whether the rule keeps the trace `trace_id`.
    #[inline]
    fn keeps(&self, trace_id: TraceId) -> bool {
        match self.rule {
            Rule::AlwaysOn => true,
            Rule::AlwaysOff => false,
            Rule::Ratio(_, threshold) => {
                (trace_id.to_u128() as u64 & (RANDOM_RANGE - 1)) >= threshold
            }
        }
    }

    /// The decision for a trace that starts here.
    #[inline]
    pub(crate) fn samples_root(&self, trace_id: TraceId) -> bool {
        self.keeps(trace_id)
    }

    /// The decision for a span whose parent `remote` came from another process.
    pub(crate) fn samples_child_of_remote(&self, remote: &SpanContext) -> bool {
        match self.parent_based {
            true => remote.is_sampled(),
            false => self.keeps(remote.trace_id()),
        }
    }
}

impl fmt::Display for Sampler {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(self.name())?;
        match self.ratio() {
            Some(ratio) => write!(f, " {ratio}"),
            None => Ok(()),
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::store::SpanId;

    fn trace(n: u128) -> TraceId {
        TraceId::new(n).unwrap()
    }

    #[test]
    fn the_ratio_keeps_that_share_by_the_trace_id_alone() {
        let half = Sampler::trace_id_ratio(0.5);
        // The top half of the last seven bytes' range is kept; the bytes before do not count.
        assert!(half.samples_root(trace(0x80_0000_0000_0000)));
        assert!(!half.samples_root(trace(0x7f_ffff_ffff_ffff)));
        assert!(!half.samples_root(trace(0xffff_0000_0000_0000_007f_ffff_ffff_ffff)));
        let mut state = 0x1234_5678_9abc_def0_u64;
        let mut kept = [0usize; 3];
        for _ in 0..10_000 {
            state = state.wrapping_mul(6364136223846793005).wrapping_add(1442695040888963407);
            let id = trace((u128::from(state) << 64) | u128::from(state.rotate_left(17)));
            for (count, ratio) in kept.iter_mut().zip([0.1, 0.5, 0.9]) {
                *count += usize::from(Sampler::trace_id_ratio(ratio).samples_root(id));
            }
        }
        for (count, expected) in kept.iter().zip([1000, 5000, 9000]) {
            assert!(count.abs_diff(expected) < 300, "kept {count} of 10000, expected {expected}");
        }
        let any = trace(u128::MAX);
        assert!(Sampler::trace_id_ratio(1.0).samples_root(trace(1)));
        assert!(!Sampler::trace_id_ratio(0.0).samples_root(any));
        assert!(!Sampler::trace_id_ratio(f64::NAN).samples_root(any));
        assert!(Sampler::trace_id_ratio(7.0).samples_root(trace(1)));
    }

    #[test]
    fn parent_based_samplers_follow_a_remote_parent_and_the_others_their_rule() {
        let span = SpanId::new(1).unwrap();
        let sampled = SpanContext::new(trace(1), span, true, true);
        let unsampled = SpanContext::new(trace(u128::MAX), span, false, true);
        let cases = [
            (Sampler::always_on(), [true, true]),
            (Sampler::always_off(), [false, false]),
            (Sampler::always_on().parent_based(), [true, false]),
            (Sampler::always_off().parent_based(), [true, false]),
            (Sampler::trace_id_ratio(0.5), [false, true]),
            (Sampler::trace_id_ratio(0.5).parent_based(), [true, false]),
        ];
        for (sampler, expected) in cases {
            let decided = [sampled, unsampled].map(|p| sampler.samples_child_of_remote(&p));
            assert_eq!(decided, expected, "{sampler}");
        }
    }
}
