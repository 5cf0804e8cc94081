//! The `traceparent` header of W3C trace context: read with the rules for versions this
//! code does not know, written as version `00`.

use crate::store::{SpanContext, SpanId, TraceId};

/// The length of a version `00` value: `00-{32 hex}-{16 hex}-{2 hex}`.
const LEN: usize = 55;

/// The remote parent that `value` names, or `None` when it is not valid: a version of
/// `ff`, an all-zero trace or parent id, a field of the wrong length, a character that is
/// not lowercase hexadecimal where one is expected, a missing dash, or more after the
/// flags of version `00`. A later version may add fields after a dash, which are ignored.
pub(crate) fn parse(value: &str) -> Option<SpanContext> {
    let bytes = value.trim_matches([' ', '\t']).as_bytes();
    if bytes.len() < LEN {
        return None;
    }
    let version = hex(&bytes[0..2])? as u8;
    match version {
        0xff => return None,
        0 if bytes.len() != LEN => return None,
        _ if bytes.len() > LEN && bytes[LEN] != b'-' => return None,
        _ => {}
    }
    if [bytes[2], bytes[35], bytes[52]] != [b'-'; 3] {
        return None;
    }
    let trace_id = TraceId::new(hex(&bytes[3..35])?)?;
    let span_id = SpanId::new(hex(&bytes[36..52])? as u64)?;
    let flags = hex(&bytes[53..55])?;
    Some(SpanContext::new(trace_id, span_id, flags & 1 == 1, true))
}

/// `digits` (at most 32) as a number, if all are lowercase hexadecimal.
fn hex(digits: &[u8]) -> Option<u128> {
    digits.iter().try_fold(0u128, |n, &digit| {
        let value = match digit {
            b'0'..=b'9' => digit - b'0',
            b'a'..=b'f' => digit - b'a' + 10,
            _ => return None,
        };
        Some((n << 4) | u128::from(value))
    })
}

/// The value that tells another process of `context`: version `00`, its ids and its
/// sampled flag.
pub(crate) fn format(context: &SpanContext) -> String {
    let flags = u8::from(context.is_sampled());
    format!("00-{}-{}-{flags:02x}", context.trace_id(), context.span_id())
}
