//! The clock that turns instrumented threads' instants into Unix time, and finished spans
//! as OTLP messages: the reference that the encoder's bytes are checked against.

use std::time::{Instant, SystemTime, UNIX_EPOCH};

#[cfg(test)]
use crate::proto::{self, KeyValue, Value};
#[cfg(test)]
use crate::record::{EventRecord, FieldValue, SpanRecord};

/// Turns the instants that instrumented threads read into Unix time, on the sender's
/// thread: the wall clock and the monotonic clock read once, side by side.
#[derive(Clone, Copy, Debug)]
pub(crate) struct Clock {
    instant: Instant,
    unix_nanos: u64,
}

impl Clock {
    pub(crate) fn now() -> Clock {
        let unix = SystemTime::now().duration_since(UNIX_EPOCH).map_or(0, |since| since.as_nanos());
        Clock { instant: Instant::now(), unix_nanos: unix as u64 }
    }

    pub(crate) fn unix_nanos(&self, at: Instant) -> u64 {
        match at.checked_duration_since(self.instant) {
            Some(after) => self.unix_nanos.saturating_add(after.as_nanos() as u64),
            None => {
                self.unix_nanos.saturating_sub(self.instant.duration_since(at).as_nanos() as u64)
            }
        }
    }
}

/// The instrumentation scope of every span: the spans come from vesk.
pub(crate) const SCOPE_NAME: &str = "vesk";
pub(crate) const SCOPE_VERSION: &str = env!("CARGO_PKG_VERSION");

#[cfg(test)]
/// A request carrying `spans`, all from the process described by `resource`.
pub(crate) fn request(
    resource: &proto::Resource,
    spans: &[Box<SpanRecord>],
    clock: &Clock,
) -> proto::ExportTraceServiceRequest {
    proto::ExportTraceServiceRequest {
        resource_spans: vec![proto::ResourceSpans {
            resource: Some(resource.clone()),
            scope_spans: vec![proto::ScopeSpans {
                scope: Some(proto::InstrumentationScope {
                    name: SCOPE_NAME.into(),
                    version: SCOPE_VERSION.into(),
                }),
                spans: spans.iter().map(|record| span(record, clock)).collect(),
            }],
        }],
    }
}

#[cfg(test)]
fn value(value: FieldValue<'_>) -> Value {
    match value {
        FieldValue::Str(s) => Value::StringValue(s.to_owned()),
        FieldValue::Qualified(..) => Value::StringValue(value.to_string()),
        FieldValue::Bool(b) => Value::BoolValue(b),
        FieldValue::Int(i) => Value::IntValue(i),
        FieldValue::Double(d) => Value::DoubleValue(d),
        FieldValue::Digits(_) | FieldValue::BigDigits(_) => Value::StringValue(value.to_string()),
    }
}

#[cfg(test)]
fn attributes<'k, 'v>(
    fields: impl Iterator<Item = (&'k str, FieldValue<'v>)>,
    extra: usize,
) -> Vec<KeyValue> {
    let mut attributes = Vec::with_capacity(extra);
    attributes.extend(fields.map(|(name, v)| KeyValue::new(name, value(v))));
    attributes
}

#[cfg(test)]
pub(crate) fn span(record: &SpanRecord, clock: &Clock) -> proto::Span {
    let metadata = &record.metadata;
    let mut attributes = attributes(record.fields(), 5);
    attributes.extend(record.site_attributes().map(|(key, v)| KeyValue::new(key, value(v))));
    proto::Span {
        trace_id: record.trace_id.to_be_bytes().to_vec(),
        span_id: record.span_id.to_be_bytes().to_vec(),
        trace_state: record.trace_state.as_deref().unwrap_or_default().to_owned(),
        parent_span_id: match record.parent_span_id {
            0 => Vec::new(),
            parent => parent.to_be_bytes().to_vec(),
        },
        flags: record.flags(),
        name: metadata.name().into(),
        kind: record.kind(),
        start_time_unix_nano: clock.unix_nanos(record.start),
        end_time_unix_nano: clock.unix_nanos(record.end),
        attributes,
        events: record.events.iter().map(|e| event(e, clock)).collect(),
        dropped_events_count: record.dropped_events,
        links: record
            .links
            .iter()
            .map(|(trace_id, span_id)| proto::Link {
                trace_id: trace_id.to_be_bytes().to_vec(),
                span_id: span_id.to_be_bytes().to_vec(),
                flags: proto::SPAN_FLAGS_SAMPLED | proto::SPAN_FLAGS_CONTEXT_HAS_IS_REMOTE,
            })
            .collect(),
        dropped_links_count: record.dropped_links,
        status: record.error.as_ref().map(|message| proto::Status {
            message: message.clone(),
            code: proto::STATUS_CODE_ERROR,
        }),
    }
}

#[cfg(test)]
fn event(record: &EventRecord, clock: &Clock) -> proto::Event {
    let mut attributes = attributes(record.fields.iter(), 2);
    attributes.extend(record.site_attributes().map(|(key, v)| KeyValue::new(key, value(v))));
    proto::Event {
        time_unix_nano: clock.unix_nanos(record.time),
        name: record.name.to_string(),
        attributes,
    }
}
