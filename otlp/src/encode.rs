//! Finished spans written straight into a request body as OTLP protobuf, without building
//! the messages first: every length is computed from the records, then every byte is
//! written once into one buffer that the sender keeps from batch to batch.
//!
//! The bytes are those prost writes for the messages of [`convert`](crate::convert) (the
//! same fields, in the order of their tags), which a test checks.

use prost::encoding::{encoded_len_varint, WireType};
use prost::Message;

use crate::convert::{Clock, SCOPE_NAME, SCOPE_VERSION};
use crate::proto;
use crate::record::{EventRecord, FieldValue, SpanRecord};

/// The flags of a link: the linked span is sampled, and of this process.
const LINK_FLAGS: u32 = proto::SPAN_FLAGS_SAMPLED | proto::SPAN_FLAGS_CONTEXT_HAS_IS_REMOTE;

/// Appends `value` as a varint: a byte at a time, since most are one or two bytes long
/// and the request's memory is reserved whole before it is written.
#[inline(always)]
fn encode_varint(value: u64, buf: &mut Vec<u8>) {
    let mut rest = value;
    while rest >= 0x80 {
        buf.push((rest as u8) | 0x80);
        rest >>= 7;
    }
    buf.push(rest as u8);
}

/// Appends the key of field `tag` with `wire`.
#[inline(always)]
fn encode_key(tag: u32, wire: WireType, buf: &mut Vec<u8>) {
    encode_varint(u64::from((tag << 3) | wire as u32), buf);
}

fn key_len(tag: u32) -> usize {
    encoded_len_varint(u64::from(tag << 3))
}

/// The length of a length-delimited field of `len` bytes.
fn delimited_len(tag: u32, len: usize) -> usize {
    key_len(tag) + encoded_len_varint(len as u64) + len
}

fn put_delimited(buf: &mut Vec<u8>, tag: u32, len: usize) {
    encode_key(tag, WireType::LengthDelimited, buf);
    encode_varint(len as u64, buf);
}

fn bytes_len(tag: u32, bytes: &[u8]) -> usize {
    if bytes.is_empty() {
        0
    } else {
        delimited_len(tag, bytes.len())
    }
}

fn put_bytes(buf: &mut Vec<u8>, tag: u32, bytes: &[u8]) {
    if !bytes.is_empty() {
        put_delimited(buf, tag, bytes.len());
        buf.extend_from_slice(bytes);
    }
}

fn varint_len(tag: u32, value: u64) -> usize {
    if value == 0 {
        0
    } else {
        key_len(tag) + encoded_len_varint(value)
    }
}

fn put_varint(buf: &mut Vec<u8>, tag: u32, value: u64) {
    if value != 0 {
        encode_key(tag, WireType::Varint, buf);
        encode_varint(value, buf);
    }
}

fn fixed64_len(tag: u32, value: u64) -> usize {
    if value == 0 {
        0
    } else {
        key_len(tag) + 8
    }
}

fn put_fixed64(buf: &mut Vec<u8>, tag: u32, value: u64) {
    if value != 0 {
        encode_key(tag, WireType::SixtyFourBit, buf);
        buf.extend_from_slice(&value.to_le_bytes());
    }
}

fn fixed32_len(tag: u32, value: u32) -> usize {
    if value == 0 {
        0
    } else {
        key_len(tag) + 4
    }
}

fn put_fixed32(buf: &mut Vec<u8>, tag: u32, value: u32) {
    if value != 0 {
        encode_key(tag, WireType::ThirtyTwoBit, buf);
        buf.extend_from_slice(&value.to_le_bytes());
    }
}

/// An attribute's value, as `AnyValue` (its one field is always written).
fn any_len(value: FieldValue<'_>) -> usize {
    match value {
        FieldValue::Str(s) => delimited_len(1, s.len()),
        FieldValue::Qualified(path, name) => delimited_len(1, path.len() + 2 + name.len()),
        FieldValue::Digits(_) | FieldValue::BigDigits(_) => {
            delimited_len(1, digits(value, &mut [0; 40]).len())
        }
        FieldValue::Bool(_) => key_len(2) + 1,
        FieldValue::Int(i) => key_len(3) + encoded_len_varint(i as u64),
        FieldValue::Double(_) => key_len(4) + 8,
    }
}

fn put_any(buf: &mut Vec<u8>, value: FieldValue<'_>) {
    match value {
        FieldValue::Str(s) => {
            put_delimited(buf, 1, s.len());
            buf.extend_from_slice(s.as_bytes());
        }
        FieldValue::Qualified(path, name) => {
            put_delimited(buf, 1, path.len() + 2 + name.len());
            buf.extend_from_slice(path.as_bytes());
            buf.extend_from_slice(b"::");
            buf.extend_from_slice(name.as_bytes());
        }
        FieldValue::Digits(_) | FieldValue::BigDigits(_) => {
            let mut text = [0; 40];
            let s = digits(value, &mut text);
            put_delimited(buf, 1, s.len());
            buf.extend_from_slice(s.as_bytes());
        }
        FieldValue::Bool(b) => {
            encode_key(2, WireType::Varint, buf);
            encode_varint(u64::from(b), buf);
        }
        FieldValue::Int(i) => {
            encode_key(3, WireType::Varint, buf);
            encode_varint(i as u64, buf);
        }
        FieldValue::Double(d) => {
            encode_key(4, WireType::SixtyFourBit, buf);
            buf.extend_from_slice(&d.to_bits().to_le_bytes());
        }
    }
}

/// A `KeyValue` message's length, its value's (an `AnyValue` message) being `any`.
fn attribute_len_of(key: &str, any: usize) -> usize {
    let key = if key.is_empty() { 0 } else { delimited_len(1, key.len()) };
    key + delimited_len(2, any)
}

/// A `KeyValue` message's length.
fn attribute_len(key: &str, value: FieldValue<'_>) -> usize {
    attribute_len_of(key, any_len(value))
}

fn put_attribute(buf: &mut Vec<u8>, tag: u32, key: &str, value: FieldValue<'_>) {
    // The value's length once: digits are formatted to be measured.
    let any = any_len(value);
    put_delimited(buf, tag, attribute_len_of(key, any));
    if !key.is_empty() {
        put_delimited(buf, 1, key.len());
        buf.extend_from_slice(key.as_bytes());
    }
    put_delimited(buf, 2, any);
    put_any(buf, value);
}

fn attributes_len<'k, 'v>(
    tag: u32,
    fields: impl Iterator<Item = (&'k str, FieldValue<'v>)>,
) -> usize {
    fields.map(|(key, value)| delimited_len(tag, attribute_len(key, value))).sum()
}

/// The digits of `value`, written into `buf`.
fn digits<'b>(value: FieldValue<'_>, buf: &'b mut [u8; 40]) -> &'b str {
    use std::io::Write as _;
    let mut cursor = std::io::Cursor::new(&mut buf[..]);
    let _ = match value {
        FieldValue::Digits(i) => write!(cursor, "{i}"),
        FieldValue::BigDigits(u) => write!(cursor, "{u}"),
        _ => Ok(()),
    };
    let len = cursor.position() as usize;
    std::str::from_utf8(&buf[..len]).unwrap_or("")
}

fn event_len(event: &EventRecord, clock: &Clock) -> usize {
    fixed64_len(1, clock.unix_nanos(event.time))
        + if event.name.is_empty() { 0 } else { delimited_len(2, event.name.len()) }
        + attributes_len(3, event.fields.iter().chain(event.site_attributes()))
}

fn put_event(buf: &mut Vec<u8>, event: &EventRecord, clock: &Clock) {
    put_delimited(buf, 11, event_len(event, clock));
    put_fixed64(buf, 1, clock.unix_nanos(event.time));
    put_bytes(buf, 2, event.name.as_bytes());
    for (key, value) in event.fields.iter().chain(event.site_attributes()) {
        put_attribute(buf, 3, key, value);
    }
}

fn link_len(trace_id: u128, span_id: u64) -> usize {
    bytes_len(1, &trace_id.to_be_bytes())
        + bytes_len(2, &span_id.to_be_bytes())
        + fixed32_len(6, LINK_FLAGS)
}

fn status_len(message: &str) -> usize {
    bytes_len(2, message.as_bytes()) + varint_len(3, proto::STATUS_CODE_ERROR as u64)
}

/// What a span's length and its bytes both need, worked out once: its start and end in
/// Unix time, and its kind (read from its fields).
#[derive(Clone, Copy)]
struct Derived {
    start: u64,
    end: u64,
    kind: i32,
}

impl Derived {
    fn of(record: &SpanRecord, clock: &Clock) -> Derived {
        Derived {
            start: clock.unix_nanos(record.start),
            end: clock.unix_nanos(record.end),
            kind: record.kind(),
        }
    }
}

fn span_len(record: &SpanRecord, derived: Derived, clock: &Clock) -> usize {
    let parent = parent_bytes(record);
    bytes_len(1, &record.trace_id.to_be_bytes())
        + bytes_len(2, &record.span_id.to_be_bytes())
        + bytes_len(3, trace_state(record))
        + bytes_len(4, parent.as_ref().map_or(&[][..], |p| &p[..]))
        + fixed32_len(16, record.flags())
        + bytes_len(5, record.metadata.name().as_bytes())
        + varint_len(6, derived.kind as u64)
        + fixed64_len(7, derived.start)
        + fixed64_len(8, derived.end)
        + attributes_len(9, record.fields().chain(record.site_attributes()))
        + record
            .events
            .iter()
            .map(|event| delimited_len(11, event_len(event, clock)))
            .sum::<usize>()
        + varint_len(12, u64::from(record.dropped_events))
        + record.links.iter().map(|&(t, s)| delimited_len(13, link_len(t, s))).sum::<usize>()
        + varint_len(14, u64::from(record.dropped_links))
        + record.error.as_deref().map_or(0, |message| delimited_len(15, status_len(message)))
}

fn trace_state(record: &SpanRecord) -> &[u8] {
    record.trace_state.as_deref().map_or(&[], str::as_bytes)
}

fn parent_bytes(record: &SpanRecord) -> Option<[u8; 8]> {
    (record.parent_span_id != 0).then(|| record.parent_span_id.to_be_bytes())
}

fn put_span(buf: &mut Vec<u8>, record: &SpanRecord, derived: Derived, clock: &Clock, len: usize) {
    put_delimited(buf, 2, len);
    put_bytes(buf, 1, &record.trace_id.to_be_bytes());
    put_bytes(buf, 2, &record.span_id.to_be_bytes());
    put_bytes(buf, 3, trace_state(record));
    if let Some(parent) = parent_bytes(record) {
        put_bytes(buf, 4, &parent);
    }
    put_bytes(buf, 5, record.metadata.name().as_bytes());
    put_varint(buf, 6, derived.kind as u64);
    put_fixed64(buf, 7, derived.start);
    put_fixed64(buf, 8, derived.end);
    for (key, value) in record.fields().chain(record.site_attributes()) {
        put_attribute(buf, 9, key, value);
    }
    for event in &record.events {
        put_event(buf, event, clock);
    }
    put_varint(buf, 12, u64::from(record.dropped_events));
    for &(trace_id, span_id) in &record.links {
        put_delimited(buf, 13, link_len(trace_id, span_id));
        put_bytes(buf, 1, &trace_id.to_be_bytes());
        put_bytes(buf, 2, &span_id.to_be_bytes());
        put_fixed32(buf, 6, LINK_FLAGS);
    }
    put_varint(buf, 14, u64::from(record.dropped_links));
    if let Some(message) = &record.error {
        put_delimited(buf, 15, status_len(message));
        put_bytes(buf, 2, message.as_bytes());
        put_varint(buf, 3, proto::STATUS_CODE_ERROR as u64);
    }
    put_fixed32(buf, 16, record.flags());
}

fn scope_len() -> usize {
    delimited_len(1, SCOPE_NAME.len()) + delimited_len(2, SCOPE_VERSION.len())
}

/// Writes the request carrying `spans` into `buf` (emptied first).
pub(crate) fn request(
    buf: &mut Vec<u8>,
    resource: &proto::Resource,
    spans: &[Box<SpanRecord>],
    clock: &Clock,
) {
    buf.clear();
    let sized: Vec<(Derived, usize)> = spans
        .iter()
        .map(|span| {
            let derived = Derived::of(span, clock);
            (derived, span_len(span, derived, clock))
        })
        .collect();
    let scope_spans = delimited_len(1, scope_len())
        + sized.iter().map(|&(_, len)| delimited_len(2, len)).sum::<usize>();
    let resource_len = resource.encoded_len();
    let resource_spans = delimited_len(1, resource_len) + delimited_len(2, scope_spans);
    buf.reserve(delimited_len(1, resource_spans));
    put_delimited(buf, 1, resource_spans);
    put_delimited(buf, 1, resource_len);
    let _ = resource.encode(buf);
    put_delimited(buf, 2, scope_spans);
    put_delimited(buf, 1, scope_len());
    put_delimited(buf, 1, SCOPE_NAME.len());
    buf.extend_from_slice(SCOPE_NAME.as_bytes());
    put_delimited(buf, 2, SCOPE_VERSION.len());
    buf.extend_from_slice(SCOPE_VERSION.as_bytes());
    for (span, (derived, len)) in spans.iter().zip(sized) {
        put_span(buf, span, derived, clock, len);
    }
}

#[cfg(test)]
mod tests {
    use std::time::{Duration, Instant};

    use vesk::field::{self, ValueSet};
    use vesk::metadata::Kind;
    use vesk::{Level, Metadata};

    use super::*;
    use crate::record::{test_span, EventRecord};

    static NAMES: [&str; 7] = ["user", "n", "neg", "ok", "ratio", "big", "otel.kind"];
    static EVENT: [&str; 3] = ["message", "error", "code"];

    #[test]
    fn the_bytes_are_those_of_the_messages() {
        let clock = Clock::now();
        let start = Instant::now();
        let mut spans = vec![test_span(7), test_span(8)];
        let big = u64::MAX;
        spans[0].fields.record(&ValueSet::new(
            &NAMES,
            0,
            &[&"ada", &3u8, &-300i64, &false, &0.25f64, &big, &"server"],
        ));
        spans[0].parent_span_id = 0x0102_0304_0506_0708;
        // A server span under a remote parent, with the trace's trace state.
        spans[0].parent_remote = true;
        spans[0].trace_state = Some("vendor=t61rcWkgMzE".into());
        spans[0].start = start;
        spans[0].end = start + Duration::from_micros(40);
        spans[0].links.push((9, 10));
        spans[0].dropped_events = 2;
        // A function of an instrumented block: `code.function.name` takes its qualified name.
        spans[1].metadata = spans[1].metadata.with_function("Cart::add");
        let meta = Metadata::new(
            Kind::Event,
            "event a.rs:3",
            "app",
            Level::ERROR,
            &EVENT,
            "app",
            "a.rs",
            3,
        );
        let message = format_args!("disk {}", "full");
        let event = EventRecord::new(
            &meta,
            &ValueSet::new(&EVENT, 0, &[&message, &field::display("no space"), &-1i32]),
            start + Duration::from_micros(5),
        );
        spans[0].error = event.error();
        spans[0].events.push(event);
        let unnamed = EventRecord::new(&meta, &ValueSet::new(&EVENT, 2, &[&0u8]), start);
        spans[1].events.push(unnamed);
        let resource = crate::resource::resource("shop", &[("deployment".into(), "test".into())]);
        let expected = crate::convert::request(&resource, &spans, &clock).encode_to_vec();
        let mut written = vec![1, 2, 3];
        request(&mut written, &resource, &spans, &clock);
        assert_eq!(written, expected);
        assert!(written.windows(12).any(|w| w == b"t::Cart::add"));
        let empty: Vec<Box<SpanRecord>> = Vec::new();
        request(&mut written, &resource, &empty, &clock);
        assert_eq!(written, crate::convert::request(&resource, &empty, &clock).encode_to_vec());
    }
}
