//! What the exporter keeps of a span while it is open and queued: compact, typed, and
//! cheap to fill on the instrumented thread. Turning it into protobuf happens later, on
//! the background thread.

use std::borrow::Cow;
use std::fmt::{self, Write as _};
use std::time::Instant;

use vesk::field::{Field, ValueSet, Visit};
use vesk::{Level, Metadata};

/// Spans keep at most this many events and links; the rest are counted. Same limits as
/// OpenTelemetry's default span limits.
pub(crate) const MAX_EVENTS: usize = 128;
pub(crate) const MAX_LINKS: usize = 128;

/// A field value, typed as it was recorded.
#[derive(Clone, Debug, PartialEq)]
pub(crate) enum FieldValue {
    Str(String),
    Bool(bool),
    Int(i64),
    Double(f64),
}

impl fmt::Display for FieldValue {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            FieldValue::Str(s) => f.write_str(s),
            FieldValue::Bool(b) => write!(f, "{b}"),
            FieldValue::Int(i) => write!(f, "{i}"),
            FieldValue::Double(d) => write!(f, "{d}"),
        }
    }
}

/// Fields by name, in the order they were first recorded.
pub(crate) type Fields = Vec<(&'static str, FieldValue)>;

/// Sets `name` to `value`, replacing an earlier value of the same field.
pub(crate) fn set(fields: &mut Fields, name: &'static str, value: FieldValue) {
    match fields.iter_mut().find(|(key, _)| *key == name) {
        Some(slot) => slot.1 = value,
        None => fields.push((name, value)),
    }
}

/// Reads recorded values into [`Fields`]. The field `message`, when `message` is given,
/// goes there instead (an event's message becomes its name).
pub(crate) struct Collect<'a> {
    fields: &'a mut Fields,
    message: Option<&'a mut Option<String>>,
}

impl<'a> Collect<'a> {
    pub(crate) fn new(fields: &'a mut Fields) -> Collect<'a> {
        Collect { fields, message: None }
    }
}

impl Collect<'_> {
    fn put(&mut self, field: &Field, value: FieldValue) {
        if let Some(message) = self.message.as_deref_mut().filter(|_| field.name() == "message") {
            *message = Some(value.to_string());
            return;
        }
        set(self.fields, field.name(), value);
    }
}

impl Visit for Collect<'_> {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        let mut text = String::new();
        let _ = write!(text, "{value:?}");
        self.put(field, FieldValue::Str(text));
    }

    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        let mut text = String::new();
        let _ = write!(text, "{value}");
        self.put(field, FieldValue::Str(text));
    }

    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put(field, FieldValue::Int(value));
    }

    fn record_u64(&mut self, field: &Field, value: u64) {
        // OTLP integers are signed 64-bit; larger values keep their digits as a string.
        self.put(field, int_or_digits(value));
    }

    fn record_i128(&mut self, field: &Field, value: i128) {
        self.put(field, int_or_digits(value));
    }

    fn record_u128(&mut self, field: &Field, value: u128) {
        self.put(field, int_or_digits(value));
    }

    fn record_f64(&mut self, field: &Field, value: f64) {
        self.put(field, FieldValue::Double(value));
    }

    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put(field, FieldValue::Bool(value));
    }

    fn record_str(&mut self, field: &Field, value: &str) {
        self.put(field, FieldValue::Str(value.to_owned()));
    }
}

/// `value` as an OTLP integer, or as its digits when it does not fit in one.
fn int_or_digits<T: TryInto<i64> + fmt::Display + Copy>(value: T) -> FieldValue {
    value.try_into().map_or_else(|_| FieldValue::Str(value.to_string()), FieldValue::Int)
}

/// Adds the values of `values` to `fields`.
#[cfg(test)]
pub(crate) fn record_fields(fields: &mut Fields, values: &ValueSet<'_>) {
    values.record(&mut Collect { fields, message: None });
}

/// An event inside a span.
#[derive(Clone, Debug)]
pub(crate) struct EventRecord {
    pub time: Instant,
    pub name: Cow<'static, str>,
    pub level: Level,
    pub target: &'static str,
    pub fields: Fields,
}

impl EventRecord {
    /// The event's record: named by its message, or by its metadata's name without one.
    pub(crate) fn new(metadata: &Metadata, values: &ValueSet<'_>, time: Instant) -> EventRecord {
        let mut fields = Fields::with_capacity(values.len());
        let mut message = None;
        values.record(&mut Collect { fields: &mut fields, message: Some(&mut message) });
        EventRecord {
            time,
            name: message.map_or(Cow::Borrowed(metadata.name()), Cow::Owned),
            level: metadata.level(),
            target: metadata.target(),
            fields,
        }
    }

    /// The error text this event gives its span: the `error` field of an `ERROR` event.
    pub(crate) fn error(&self) -> Option<String> {
        if self.level != Level::ERROR {
            return None;
        }
        self.fields.iter().find(|(name, _)| *name == "error").map(|(_, value)| value.to_string())
    }
}

/// A span, from its creation until it is exported.
#[derive(Clone, Debug)]
pub(crate) struct SpanRecord {
    pub trace_id: u128,
    pub span_id: u64,
    /// Zero for a root span.
    pub parent_span_id: u64,
    pub metadata: Metadata,
    pub start: Instant,
    pub end: Instant,
    pub fields: Fields,
    pub events: Vec<EventRecord>,
    pub dropped_events: u32,
    pub links: Vec<(u128, u64)>,
    pub dropped_links: u32,
    /// The text of the last error event, which makes the span's status an error.
    pub error: Option<String>,
}

/// What the exporter gathers about an open span as events happen in it.
#[derive(Debug, Default)]
pub(crate) struct Pending {
    pub events: Vec<EventRecord>,
    pub dropped_events: u32,
    /// The text of the last error event, which makes the span's status an error.
    pub error: Option<String>,
}

impl Pending {
    pub(crate) fn add_event(&mut self, event: EventRecord) {
        if let Some(error) = event.error() {
            self.error = Some(error);
        }
        if self.events.len() < MAX_EVENTS {
            self.events.push(event);
        } else {
            self.dropped_events = self.dropped_events.saturating_add(1);
        }
    }
}

/// A span with nothing in it but its id, for tests.
#[cfg(test)]
pub(crate) fn test_span(span_id: u64) -> Box<SpanRecord> {
    use vesk::metadata::Kind;
    Box::new(SpanRecord {
        trace_id: 1,
        span_id,
        parent_span_id: 0,
        metadata: Metadata::new(Kind::Span, "s", "t", Level::INFO, &[], "t", "f.rs", 1),
        start: Instant::now(),
        end: Instant::now(),
        fields: Vec::new(),
        events: Vec::new(),
        dropped_events: 0,
        links: Vec::new(),
        dropped_links: 0,
        error: None,
    })
}

#[cfg(test)]
mod tests {
    use super::*;
    use vesk::field::{self, Value};
    use vesk::metadata::Kind;

    static FIELDS: [&str; 3] = ["message", "error", "n"];

    fn metadata(level: Level) -> Metadata {
        Metadata::new(Kind::Event, "event a.rs:1", "app::db", level, &FIELDS, "app", "a.rs", 1)
    }

    fn collect(values: &[&dyn Value]) -> Fields {
        let names: &'static [&'static str] = &["v"];
        let mut fields = Fields::new();
        record_fields(&mut fields, &ValueSet::new(names, 0, values));
        fields
    }

    #[test]
    fn values_keep_their_types() {
        use FieldValue::*;
        let big = u64::MAX;
        let cases: [(&dyn Value, FieldValue); 10] = [
            (&-3i8, Int(-3)),
            (&7u32, Int(7)),
            (&big, Str("18446744073709551615".into())),
            (&(i64::MIN as i128), Int(i64::MIN)),
            (&(u128::MAX), Str(u128::MAX.to_string())),
            (&1.5f32, Double(1.5)),
            (&true, Bool(true)),
            (&"tea", Str("tea".into())),
            (&field::debug(vec!["a"]), Str("[\"a\"]".into())),
            (&field::display("shown"), Str("shown".into())),
        ];
        for (value, expected) in cases {
            assert_eq!(collect(&[value]), vec![("v", expected)]);
        }
        assert!(collect(&[&field::Empty]).is_empty());
    }

    #[test]
    fn a_later_value_replaces_the_earlier_one() {
        let names: &'static [&'static str] = &["a", "b"];
        let mut fields = Fields::new();
        record_fields(&mut fields, &ValueSet::new(names, 0, &[&1u8, &field::Empty]));
        record_fields(&mut fields, &ValueSet::new(names, 1, &[&"x"]));
        record_fields(&mut fields, &ValueSet::new(names, 0, &[&2u8]));
        assert_eq!(fields, vec![("a", FieldValue::Int(2)), ("b", FieldValue::Str("x".into()))]);
    }

    #[test]
    fn events_are_named_by_their_message_and_errors_come_from_error_events() {
        let message = format_args!("disk {}", "full");
        let meta = metadata(Level::ERROR);
        let event = EventRecord::new(
            &meta,
            &ValueSet::new(&FIELDS, 0, &[&message, &field::display("no space"), &3u8]),
            Instant::now(),
        );
        assert_eq!(event.name, "disk full");
        assert_eq!(
            event.fields,
            vec![("error", FieldValue::Str("no space".into())), ("n", FieldValue::Int(3))]
        );
        assert_eq!(event.error().as_deref(), Some("no space"));

        let unnamed = EventRecord::new(&meta, &ValueSet::new(&FIELDS, 2, &[&3u8]), Instant::now());
        assert_eq!(unnamed.name, "event a.rs:1");
        assert_eq!(unnamed.error(), None);

        let warning = metadata(Level::WARN);
        let warned =
            EventRecord::new(&warning, &ValueSet::new(&FIELDS, 1, &[&"e"]), Instant::now());
        assert_eq!(warned.error(), None, "only ERROR events set the status");
    }
}
