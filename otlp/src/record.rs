//! What the exporter keeps of a span while it is open and queued: compact, typed, and
//! cheap to fill on the instrumented thread. Turning it into protobuf happens later, on
//! the background thread.

use std::borrow::Cow;
use std::fmt::{self, Write as _};
use std::sync::Arc;
use std::time::Instant;

use vesk::field::{Field, ValueSet, Visit};
use vesk::metadata::Kind;
use vesk::store::{SpanFields, StoredValue};
use vesk::{Level, Metadata};

use crate::proto;

/// Spans keep at most this many events and links; the rest are counted. Same limits as
/// OpenTelemetry's default span limits.
pub(crate) const MAX_EVENTS: usize = 128;
pub(crate) const MAX_LINKS: usize = 128;

/// The field that sets a span's kind (`server`, `client`, `producer`, `consumer` or
/// `internal`) instead of being an attribute.
pub(crate) const KIND_FIELD: &str = "otel.kind";

/// A field value, typed as it was recorded; text lives in its [`Fields`].
#[derive(Clone, Copy, Debug, PartialEq)]
pub(crate) enum FieldValue<'a> {
    Str(&'a str),
    /// A path and a name, written `path::name`.
    Qualified(&'a str, &'a str),
    Bool(bool),
    Int(i64),
    Double(f64),
    /// An integer beyond OTLP's signed 64 bits, sent as its digits.
    Digits(i128),
    /// A `u128` beyond `i128`, sent as its digits.
    BigDigits(u128),
}

impl fmt::Display for FieldValue<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            FieldValue::Str(s) => f.write_str(s),
            FieldValue::Qualified(path, name) => write!(f, "{path}::{name}"),
            FieldValue::Bool(b) => write!(f, "{b}"),
            FieldValue::Int(i) => write!(f, "{i}"),
            FieldValue::Double(d) => write!(f, "{d}"),
            FieldValue::Digits(i) => write!(f, "{i}"),
            FieldValue::BigDigits(u) => write!(f, "{u}"),
        }
    }
}

impl<'a> FieldValue<'a> {
    /// A value the store kept, as OTLP takes it.
    pub(crate) fn of_stored(value: StoredValue<'a>) -> FieldValue<'a> {
        match value {
            StoredValue::Bool(b) => FieldValue::Bool(b),
            StoredValue::I64(i) => FieldValue::Int(i),
            StoredValue::F64(d) => FieldValue::Double(d),
            StoredValue::U64(u) => {
                i64::try_from(u).map_or(FieldValue::Digits(i128::from(u)), FieldValue::Int)
            }
            StoredValue::I128(i) => i64::try_from(i).map_or(FieldValue::Digits(i), FieldValue::Int),
            StoredValue::U128(u) => {
                i64::try_from(u).map_or(FieldValue::BigDigits(u), FieldValue::Int)
            }
            StoredValue::Str(s) | StoredValue::Debug(s) | StoredValue::Display(s) => {
                FieldValue::Str(s)
            }
        }
    }
}

/// A value as it is kept: text as a range of the fields' one string.
#[derive(Clone, Copy, Debug)]
enum Slot {
    Str(u32, u32),
    Bool(bool),
    Int(i64),
    Double(f64),
}

/// Fields by name, in the order they were first recorded, with the text of all of them in
/// one string: cleared for the next span, a record keeps its memory.
#[derive(Clone, Debug, Default)]
pub(crate) struct Fields {
    slots: Vec<(&'static str, Slot)>,
    text: String,
}

impl Fields {
    /// The fields in order.
    pub(crate) fn iter(&self) -> impl Iterator<Item = (&'static str, FieldValue<'_>)> + '_ {
        self.slots.iter().map(|&(name, slot)| (name, self.value(slot)))
    }

    pub(crate) fn get(&self, name: &str) -> Option<FieldValue<'_>> {
        self.slots.iter().find(|(known, _)| *known == name).map(|&(_, slot)| self.value(slot))
    }

    fn value(&self, slot: Slot) -> FieldValue<'_> {
        match slot {
            Slot::Str(start, end) => {
                FieldValue::Str(self.text.get(start as usize..end as usize).unwrap_or(""))
            }
            Slot::Bool(b) => FieldValue::Bool(b),
            Slot::Int(i) => FieldValue::Int(i),
            Slot::Double(d) => FieldValue::Double(d),
        }
    }

    /// Renames the field `from`, if there is one.
    fn rename(&mut self, from: &str, to: &'static str) -> bool {
        match self.slots.iter_mut().find(|(known, _)| *known == from) {
            Some(entry) => {
                entry.0 = to;
                true
            }
            None => false,
        }
    }

    /// Sets `name`, replacing an earlier value of the same field.
    fn set(&mut self, name: &'static str, slot: Slot) {
        match self.slots.iter_mut().find(|(known, _)| *known == name) {
            Some(entry) => entry.1 = slot,
            None => self.slots.push((name, slot)),
        }
    }

    /// Appends text written by `write`; returns its slot.
    fn text(&mut self, write: impl FnOnce(&mut String)) -> Slot {
        let start = self.text.len() as u32;
        write(&mut self.text);
        Slot::Str(start, self.text.len() as u32)
    }
}

/// Reads recorded values into [`Fields`]. The field `message`, when `message` is given,
/// goes there instead (an event's message becomes its name).
struct Collect<'a> {
    fields: &'a mut Fields,
    message: Option<&'a mut Option<String>>,
}

impl Collect<'_> {
    fn put(&mut self, field: &Field, slot: Slot) {
        self.fields.set(field.name(), slot);
    }

    fn put_text(&mut self, field: &Field, write: impl FnOnce(&mut String)) {
        if let Some(message) = self.message.as_deref_mut().filter(|_| field.name() == "message") {
            let mut text = String::new();
            write(&mut text);
            *message = Some(text);
            return;
        }
        let slot = self.fields.text(write);
        self.put(field, slot);
    }

    fn put_number(&mut self, field: &Field, slot: Slot) {
        if self.message.is_some() && field.name() == "message" {
            let text = match slot {
                Slot::Bool(b) => b.to_string(),
                Slot::Int(i) => i.to_string(),
                Slot::Double(d) => d.to_string(),
                Slot::Str(..) => String::new(),
            };
            if let Some(message) = self.message.as_deref_mut() {
                *message = Some(text);
            }
            return;
        }
        self.put(field, slot);
    }
}

impl Visit for Collect<'_> {
    fn record_debug(&mut self, field: &Field, value: &dyn fmt::Debug) {
        self.put_text(field, |text| {
            let _ = write!(text, "{value:?}");
        });
    }

    fn record_display(&mut self, field: &Field, value: &dyn fmt::Display) {
        self.put_text(field, |text| {
            let _ = write!(text, "{value}");
        });
    }

    fn record_i64(&mut self, field: &Field, value: i64) {
        self.put_number(field, Slot::Int(value));
    }

    fn record_u64(&mut self, field: &Field, value: u64) {
        // OTLP integers are signed 64-bit; larger values keep their digits as a string.
        match i64::try_from(value) {
            Ok(value) => self.put_number(field, Slot::Int(value)),
            Err(_) => self.put_text(field, |text| {
                let _ = write!(text, "{value}");
            }),
        }
    }

    fn record_i128(&mut self, field: &Field, value: i128) {
        match i64::try_from(value) {
            Ok(value) => self.put_number(field, Slot::Int(value)),
            Err(_) => self.put_text(field, |text| {
                let _ = write!(text, "{value}");
            }),
        }
    }

    fn record_u128(&mut self, field: &Field, value: u128) {
        match i64::try_from(value) {
            Ok(value) => self.put_number(field, Slot::Int(value)),
            Err(_) => self.put_text(field, |text| {
                let _ = write!(text, "{value}");
            }),
        }
    }

    fn record_f64(&mut self, field: &Field, value: f64) {
        self.put_number(field, Slot::Double(value));
    }

    fn record_bool(&mut self, field: &Field, value: bool) {
        self.put_number(field, Slot::Bool(value));
    }

    fn record_str(&mut self, field: &Field, value: &str) {
        self.put_text(field, |text| text.push_str(value));
    }
}

/// Adds the values of `values` to `fields`.
#[cfg(test)]
pub(crate) fn record_fields(fields: &mut Fields, values: &ValueSet<'_>) {
    values.record(&mut Collect { fields, message: None });
}

/// The name of an event that reports an error, and its attribute with the error's text.
const EXCEPTION: &str = "exception";
const EXCEPTION_MESSAGE: &str = "exception.message";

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
    /// The event's record, named by its message. Without one, an event with an `error`
    /// field (what `#[instrument(err)]` makes) is an `exception`, its error the
    /// `exception.message`; one with a `return` field (`ret`) is `return`; any other is
    /// named by its fields' names.
    pub(crate) fn new(metadata: &Metadata, values: &ValueSet<'_>, time: Instant) -> EventRecord {
        let mut fields = Fields::default();
        let mut message = None;
        values.record(&mut Collect { fields: &mut fields, message: Some(&mut message) });
        let name = match message {
            Some(message) => Cow::Owned(message),
            None if fields.rename("error", EXCEPTION_MESSAGE) => Cow::Borrowed(EXCEPTION),
            None if fields.get("return").is_some() => Cow::Borrowed("return"),
            None => match fields.slots.as_slice() {
                [] => Cow::Borrowed(metadata.name()),
                [(name, _)] => Cow::Borrowed(*name),
                more => {
                    Cow::Owned(more.iter().map(|(name, _)| *name).collect::<Vec<_>>().join(", "))
                }
            },
        };
        EventRecord { time, name, level: metadata.level(), target: metadata.target(), fields }
    }

    /// The error text this event gives its span: the error of an `ERROR` event, its
    /// `error` field or the `exception.message` made of it.
    pub(crate) fn error(&self) -> Option<String> {
        if self.level != Level::ERROR {
            return None;
        }
        let field = if self.name == EXCEPTION { EXCEPTION_MESSAGE } else { "error" };
        self.fields.get(field).map(|value| value.to_string())
    }

    /// The attributes an event has besides its fields.
    pub(crate) fn site_attributes(&self) -> [(&'static str, FieldValue<'_>); 2] {
        [
            ("vesk.level", FieldValue::Str(self.level.as_str())),
            ("vesk.target", FieldValue::Str(self.target)),
        ]
    }
}

/// A span, from its creation until it is exported.
#[derive(Clone, Debug)]
pub(crate) struct SpanRecord {
    /// The buffer of the thread that made the record, which gets it back once it is sent.
    pub home: usize,
    pub trace_id: u128,
    pub span_id: u64,
    /// Zero for a root span.
    pub parent_span_id: u64,
    /// Whether the parent is a span of another process.
    pub parent_remote: bool,
    /// The W3C trace state that the trace brought from another process.
    pub trace_state: Option<Arc<str>>,
    pub metadata: Metadata,
    pub start: Instant,
    pub end: Instant,
    /// The span's fields as the store kept them, copied whole when it closed.
    pub fields: SpanFields,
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

impl SpanRecord {
    /// The span's fields by name, in order, as OTLP takes them: all but the one that
    /// gives the span's kind.
    pub(crate) fn fields(&self) -> impl Iterator<Item = (&'static str, FieldValue<'_>)> + '_ {
        self.named_fields().filter_map(|(name, value)| {
            let kind = (name == KIND_FIELD).then(|| span_kind(value)).flatten();
            kind.is_none().then(|| (name, FieldValue::of_stored(value)))
        })
    }

    fn named_fields(&self) -> impl Iterator<Item = (&'static str, StoredValue<'_>)> + '_ {
        let names = self.metadata.fields();
        self.fields.iter().filter_map(move |(index, value)| Some((*names.get(index)?, value)))
    }

    /// One of the `SPAN_KIND_*` constants: what the field `otel.kind` says, else internal.
    pub(crate) fn kind(&self) -> i32 {
        self.named_fields()
            .filter(|(name, _)| *name == KIND_FIELD)
            .find_map(|(_, value)| span_kind(value))
            .unwrap_or(proto::SPAN_KIND_INTERNAL)
    }

    /// A record to be filled in.
    pub(crate) fn blank() -> SpanRecord {
        SpanRecord {
            home: 0,
            trace_id: 0,
            span_id: 0,
            parent_span_id: 0,
            parent_remote: false,
            trace_state: None,
            metadata: Metadata::new(Kind::Span, "", "", Level::INFO, &[], "", "", 0),
            start: Instant::now(),
            end: Instant::now(),
            fields: SpanFields::default(),
            events: Vec::new(),
            dropped_events: 0,
            links: Vec::new(),
            dropped_links: 0,
            error: None,
        }
    }

    /// Forgets the span, keeping the memory of its fields and links.
    pub(crate) fn clear(&mut self) {
        self.trace_state = None;
        self.fields.clear();
        self.events.clear();
        self.dropped_events = 0;
        self.links.clear();
        self.dropped_links = 0;
        self.error = None;
    }
}

impl SpanRecord {
    /// The trace flags and the parent's place, as OTLP writes them.
    pub(crate) fn flags(&self) -> u32 {
        let remote = if self.parent_remote { proto::SPAN_FLAGS_CONTEXT_IS_REMOTE } else { 0 };
        proto::SPAN_FLAGS_SAMPLED | proto::SPAN_FLAGS_CONTEXT_HAS_IS_REMOTE | remote
    }

    /// The attributes a span has besides its fields, from its call site: the qualified
    /// name of its function (the call site's, else the module path and the span's name),
    /// its file and line, and its level and target.
    pub(crate) fn site_attributes(&self) -> [(&'static str, FieldValue<'_>); 5] {
        let metadata = &self.metadata;
        let function = metadata.function().unwrap_or(metadata.name());
        [
            // The function's name qualified by its type or trait where the call site
            // gives it (the functions of an instrumented impl block or trait).
            ("code.function.name", FieldValue::Qualified(metadata.module_path(), function)),
            ("code.file.path", FieldValue::Str(metadata.file())),
            ("code.line.number", FieldValue::Int(metadata.line().into())),
            ("vesk.level", FieldValue::Str(metadata.level().as_str())),
            ("vesk.target", FieldValue::Str(metadata.target())),
        ]
    }
}

/// The span kind that the value of the field `otel.kind` names.
pub(crate) fn span_kind(value: StoredValue<'_>) -> Option<i32> {
    let text = match value {
        StoredValue::Str(text) | StoredValue::Display(text) => text,
        StoredValue::Debug(text) => text.trim_matches('"'),
        _ => return None,
    };
    let kinds = [
        ("internal", proto::SPAN_KIND_INTERNAL),
        ("server", proto::SPAN_KIND_SERVER),
        ("client", proto::SPAN_KIND_CLIENT),
        ("producer", proto::SPAN_KIND_PRODUCER),
        ("consumer", proto::SPAN_KIND_CONSUMER),
    ];
    kinds.iter().find(|(name, _)| text.eq_ignore_ascii_case(name)).map(|&(_, kind)| kind)
}

/// A span with nothing in it but its id, for tests.
#[cfg(test)]
pub(crate) fn test_span(span_id: u64) -> Box<SpanRecord> {
    let mut span = Box::new(SpanRecord::blank());
    span.trace_id = 1;
    span.span_id = span_id;
    span.metadata = Metadata::new(Kind::Span, "s", "t", Level::INFO, &[], "t", "f.rs", 1);
    span
}

#[cfg(test)]
mod tests {
    use super::*;
    use vesk::field::{self, Value};

    static FIELDS: [&str; 4] = ["message", "error", "n", "return"];

    fn metadata(level: Level) -> Metadata {
        Metadata::new(Kind::Event, "event a.rs:1", "app::db", level, &FIELDS, "app", "a.rs", 1)
    }

    fn collect(values: &[&dyn Value]) -> Vec<(&'static str, String)> {
        let names: &'static [&'static str] = &["v"];
        let mut fields = Fields::default();
        record_fields(&mut fields, &ValueSet::new(names, 0, values));
        fields.iter().map(|(name, value)| (name, format!("{value:?}"))).collect()
    }

    #[test]
    fn values_keep_their_types() {
        use FieldValue::*;
        let big = u64::MAX;
        let cases: [(&dyn Value, FieldValue); 10] = [
            (&-3i8, Int(-3)),
            (&7u32, Int(7)),
            (&big, Str("18446744073709551615")),
            (&(i64::MIN as i128), Int(i64::MIN)),
            (&(u128::MAX), Str("340282366920938463463374607431768211455")),
            (&1.5f32, Double(1.5)),
            (&true, Bool(true)),
            (&"tea", Str("tea")),
            (&field::debug(vec!["a"]), Str("[\"a\"]")),
            (&field::display("shown"), Str("shown")),
        ];
        for (value, expected) in cases {
            assert_eq!(collect(&[value]), vec![("v", format!("{expected:?}"))]);
        }
        assert!(collect(&[&field::Empty]).is_empty());
    }

    #[test]
    fn a_later_value_replaces_the_earlier_one() {
        let names: &'static [&'static str] = &["a", "b"];
        let mut fields = Fields::default();
        record_fields(&mut fields, &ValueSet::new(names, 0, &[&1u8, &field::Empty]));
        record_fields(&mut fields, &ValueSet::new(names, 1, &[&"x"]));
        record_fields(&mut fields, &ValueSet::new(names, 0, &[&2u8]));
        let fields: Vec<_> = fields.iter().collect();
        assert_eq!(fields, vec![("a", FieldValue::Int(2)), ("b", FieldValue::Str("x"))]);
    }

    #[test]
    fn events_are_named_by_their_message_or_what_they_report() {
        let message = format_args!("disk {}", "full");
        let (error, warn) = (metadata(Level::ERROR), metadata(Level::WARN));
        let no_space = field::display("no space");
        let both: [&dyn Value; 2] = [&no_space, &3u8];
        // The metadata, the values from the field at the index, and the name, the fields and
        // the status's error text expected.
        type Case<'a> = (
            &'a Metadata,
            usize,
            &'a [&'a dyn Value],
            &'a str,
            Vec<(&'a str, FieldValue<'a>)>,
            Option<&'a str>,
        );
        let cases: [Case; 6] = [
            (
                &error,
                0,
                &[&message, &no_space, &3u8],
                "disk full",
                vec![("error", FieldValue::Str("no space")), ("n", FieldValue::Int(3))],
                Some("no space"),
            ),
            // What `err` makes.
            (
                &error,
                1,
                &[&no_space],
                "exception",
                vec![("exception.message", FieldValue::Str("no space"))],
                Some("no space"),
            ),
            (
                &warn,
                1,
                &[&no_space],
                "exception",
                vec![("exception.message", FieldValue::Str("no space"))],
                None,
            ),
            // What `ret` makes.
            (&warn, 3, &[&7u8], "return", vec![("return", FieldValue::Int(7))], None),
            (&warn, 2, &[&3u8], "n", vec![("n", FieldValue::Int(3))], None),
            (
                &error,
                1,
                &both,
                "exception",
                vec![("exception.message", FieldValue::Str("no space")), ("n", FieldValue::Int(3))],
                Some("no space"),
            ),
        ];
        for (meta, index, values, name, fields, error) in cases {
            let event =
                EventRecord::new(meta, &ValueSet::new(&FIELDS, index, values), Instant::now());
            assert_eq!(event.name, name);
            assert_eq!(event.fields.iter().collect::<Vec<_>>(), fields, "{name}");
            assert_eq!(event.error().as_deref(), error, "{name}");
        }
        static TWO: [&str; 2] = ["a", "b"];
        let meta =
            Metadata::new(Kind::Event, "event a.rs:1", "app", Level::INFO, &TWO, "app", "a.rs", 1);
        let named = EventRecord::new(&meta, &ValueSet::new(&TWO, 0, &[&1u8, &2u8]), Instant::now());
        assert_eq!(named.name, "a, b");
        let empty = EventRecord::new(&meta, &ValueSet::new(&TWO, 0, &[]), Instant::now());
        assert_eq!(empty.name, "event a.rs:1");
    }
}
