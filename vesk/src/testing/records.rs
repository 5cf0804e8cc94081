//! What a [`Capture`](super::Capture) saw: spans, events and the order of it all.

use std::fmt::Write as _;
use std::ops::Deref;

use super::RecordedValue;
use crate::{Id, Level};

/// One step of the captured timeline, in the order it happened.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Action {
    /// A span was created.
    New(Id),
    /// Values were recorded on a span after it was created.
    Record(Id),
    /// The first span was marked as caused by the second.
    FollowsFrom(Id, Id),
    /// A span was entered.
    Enter(Id),
    /// A span was exited.
    Exit(Id),
    /// A span's last handle was dropped.
    Close(Id),
    /// An event happened; the number is its position in [`Captured::events`].
    Event(usize),
}

/// A captured span.
#[derive(Clone, Debug)]
pub struct SpanData {
    /// The span's id: [`Span::id`](crate::Span::id) (in a capture of its own, `1` for
    /// the first span, and so on).
    pub id: Id,
    /// The name.
    pub name: &'static str,
    /// The target.
    pub target: &'static str,
    /// The level.
    pub level: Level,
    /// The module path of the call site.
    pub module_path: &'static str,
    /// The function's name qualified by its type or trait, when the call site gives
    /// one ([`Metadata::function`](crate::Metadata::function)).
    pub function: Option<&'static str>,
    /// The source file of the call site.
    pub file: &'static str,
    /// The source line of the call site.
    pub line: u32,
    /// The declared field names, recorded or not, in declared order.
    pub declared_fields: &'static [&'static str],
    /// The recorded fields in the order they were first recorded; a field recorded
    /// again keeps its place with the newer value.
    pub fields: Vec<(&'static str, RecordedValue)>,
    /// The parent's id, or `None` for a root.
    pub parent: Option<Id>,
    /// Whether the parent was given with `parent:` rather than taken from the
    /// current span.
    pub explicit_parent: bool,
    /// The ids of the spans this one follows from, in the order they were added.
    pub follows_from: Vec<Id>,
    /// How many times the span was entered.
    pub entered: usize,
    /// How many times the span was exited.
    pub exited: usize,
    /// Whether the span was closed (its last handle dropped).
    pub closed: bool,
    /// The span's trace and span ids, as every output shows them.
    pub context: crate::store::SpanContext,
}

/// A captured event.
#[derive(Clone, Debug)]
pub struct EventData {
    /// The level.
    pub level: Level,
    /// The target.
    pub target: &'static str,
    /// The module path of the call site.
    pub module_path: &'static str,
    /// The source file of the call site.
    pub file: &'static str,
    /// The source line of the call site.
    pub line: u32,
    /// The recorded fields, in declared order; a message is the field `message`.
    pub fields: Vec<(&'static str, RecordedValue)>,
    /// The span the event happened in, or `None` outside every span.
    pub parent: Option<Id>,
    /// Whether the span was given with `parent:` rather than taken from the
    /// current span.
    pub explicit_parent: bool,
}

fn describe_fields(fields: &[(&'static str, RecordedValue)]) -> String {
    let mut text = String::new();
    for (name, value) in fields {
        if !text.is_empty() {
            text.push(' ');
        }
        let _ = write!(text, "{name}={value:?}");
    }
    if text.is_empty() {
        text.push_str("(none)");
    }
    text
}

/// Field look-ups and assertions shared by spans and events.
macro_rules! field_methods {
    ($ty:ty, $ret:ty, $this:ident, $what:literal, $label:ident) => {
        impl<'a> $ty {
            /// The value recorded for field `name`, if any.
            pub fn field(&self, name: &str) -> Option<&RecordedValue> {
                self.fields.iter().find(|(n, _)| *n == name).map(|(_, v)| v)
            }

            /// The `Debug` text of field `name`, if it was recorded through `Debug`.
            pub fn field_debug(&self, name: &str) -> Option<&str> {
                self.field(name).and_then(RecordedValue::as_debug)
            }

            /// The `Display` text of field `name`, if it was recorded through `Display`.
            pub fn field_display(&self, name: &str) -> Option<&str> {
                self.field(name).and_then(RecordedValue::as_display)
            }

            /// The names of the recorded fields, in order.
            pub fn field_names(&self) -> Vec<&'static str> {
                self.fields.iter().map(|(name, _)| *name).collect()
            }

            /// Panics unless field `name` was recorded with exactly `expected`
            /// (same kind and same value; see [`RecordedValue`] for the conversions).
            #[track_caller]
            pub fn assert_field(&self, name: &str, expected: impl Into<RecordedValue>) -> $ret {
                let expected = expected.into();
                match self.field(name) {
                    Some(actual) if *actual == expected => {}
                    Some(actual) => panic!(
                        "{} `{}`: field `{}` is {:?}, expected {:?}; fields: {}",
                        $what,
                        self.$label(),
                        name,
                        actual,
                        expected,
                        describe_fields(&self.fields)
                    ),
                    None => panic!(
                        "{} `{}`: field `{}` was not recorded, expected {:?}; fields: {}",
                        $what,
                        self.$label(),
                        name,
                        expected,
                        describe_fields(&self.fields)
                    ),
                }
                $this(self)
            }

            /// Panics unless field `name` was recorded through `Debug` as `text`.
            #[track_caller]
            pub fn assert_field_debug(&self, name: &str, text: &str) -> $ret {
                self.assert_field(name, RecordedValue::debug(text))
            }

            /// Panics unless field `name` was recorded through `Display` as `text`.
            #[track_caller]
            pub fn assert_field_display(&self, name: &str, text: &str) -> $ret {
                self.assert_field(name, RecordedValue::display(text))
            }

            /// Panics if field `name` was recorded.
            #[track_caller]
            pub fn assert_no_field(&self, name: &str) -> $ret {
                if let Some(actual) = self.field(name) {
                    panic!(
                        "{} `{}`: field `{}` was recorded as {:?}, expected no value",
                        $what,
                        self.$label(),
                        name,
                        actual
                    );
                }
                $this(self)
            }
        }
    };
}

impl SpanData {
    fn span_name(&self) -> &'static str {
        self.name
    }

    /// Panics unless field `name` was declared but has no value (yet): a
    /// `field::Empty` that was never recorded, or a `None`.
    #[track_caller]
    pub fn assert_field_empty(&self, name: &str) -> &Self {
        assert!(
            self.declared_fields.contains(&name),
            "span `{}`: field `{}` was not declared; declared: {:?}",
            self.name,
            name,
            self.declared_fields
        );
        self.assert_no_field(name)
    }
}

impl EventData {
    fn event_label(&self) -> String {
        format!("{} event at {}:{}", self.level, self.file, self.line)
    }

    /// The event's message, if it had one.
    pub fn message(&self) -> Option<&str> {
        self.field_display("message")
    }
}

fn same<T: ?Sized>(this: &T) -> &T {
    this
}

fn copied<T: Copy>(this: &T) -> T {
    *this
}

field_methods!(SpanData, &Self, same, "span", span_name);
field_methods!(EventData, &Self, same, "event", event_label);
field_methods!(SpanRef<'a>, SpanRef<'a>, copied, "span", span_name);
field_methods!(EventRef<'a>, EventRef<'a>, copied, "event", event_label);

/// A snapshot of everything a [`Capture`](super::Capture) recorded.
#[derive(Clone, Debug, Default)]
pub struct Captured {
    pub(crate) spans: Vec<SpanData>,
    pub(crate) events: Vec<EventData>,
    pub(crate) timeline: Vec<Action>,
}

impl Captured {
    /// All spans, in the order they were created.
    pub fn spans(&self) -> Vec<SpanRef<'_>> {
        self.spans.iter().map(|data| self.span_ref(data)).collect()
    }

    /// All events, in the order they happened.
    pub fn events(&self) -> Vec<EventRef<'_>> {
        self.events.iter().map(|data| EventRef { captured: self, data }).collect()
    }

    /// The one span called `name`.
    ///
    /// # Panics
    /// If there is no such span or more than one (use
    /// [`spans_named`](Captured::spans_named) then); the message lists the
    /// captured spans.
    #[track_caller]
    pub fn span(&self, name: &str) -> SpanRef<'_> {
        let mut found = self.spans_named(name);
        match found.len() {
            1 => found.remove(0),
            n => panic!(
                "expected one span named `{}`, found {}; captured spans: {:?}",
                name,
                n,
                self.span_names()
            ),
        }
    }

    /// The spans called `name`, in creation order.
    pub fn spans_named(&self, name: &str) -> Vec<SpanRef<'_>> {
        self.spans.iter().filter(|data| data.name == name).map(|data| self.span_ref(data)).collect()
    }

    /// The span with id `id`, if it was captured.
    pub fn span_by_id(&self, id: Id) -> Option<SpanRef<'_>> {
        self.spans.iter().find(|data| data.id == id).map(|data| self.span_ref(data))
    }

    /// The names of all spans, in creation order.
    pub fn span_names(&self) -> Vec<&'static str> {
        self.spans.iter().map(|data| data.name).collect()
    }

    /// Whether nothing at all was recorded.
    pub fn is_empty(&self) -> bool {
        self.spans.is_empty() && self.events.is_empty()
    }

    /// Panics unless nothing at all was recorded.
    #[track_caller]
    pub fn assert_empty(&self) {
        assert!(
            self.is_empty(),
            "expected nothing recorded, found spans {:?} and {} events: {:?}",
            self.span_names(),
            self.events.len(),
            self.timeline()
        );
    }

    /// The raw timeline of actions.
    pub fn actions(&self) -> &[Action] {
        &self.timeline
    }

    /// The timeline as readable lines: `"new NAME"`, `"record NAME"`,
    /// `"NAME follows CAUSE"`, `"enter NAME"`, `"exit NAME"`, `"close NAME"` and
    /// `"event LEVEL FIELDS"` (fields as `name=value`, space separated).
    pub fn timeline(&self) -> Vec<String> {
        let name = |id: Id| self.span_by_id(id).map_or("?", |span| span.name);
        self.timeline
            .iter()
            .map(|action| match *action {
                Action::New(id) => format!("new {}", name(id)),
                Action::Record(id) => format!("record {}", name(id)),
                Action::FollowsFrom(id, cause) => format!("{} follows {}", name(id), name(cause)),
                Action::Enter(id) => format!("enter {}", name(id)),
                Action::Exit(id) => format!("exit {}", name(id)),
                Action::Close(id) => format!("close {}", name(id)),
                Action::Event(index) => {
                    let event = &self.events[index];
                    let mut line = format!("event {}", event.level);
                    for (field, value) in &event.fields {
                        let _ = write!(line, " {field}={value}");
                    }
                    line
                }
            })
            .collect()
    }

    /// Only the `"enter NAME"` and `"exit NAME"` lines of the [timeline](Captured::timeline).
    pub fn enter_exit(&self) -> Vec<String> {
        self.timeline()
            .into_iter()
            .filter(|line| line.starts_with("enter ") || line.starts_with("exit "))
            .collect()
    }

    fn span_ref<'a>(&'a self, data: &'a SpanData) -> SpanRef<'a> {
        SpanRef { captured: self, data }
    }
}

/// A captured span, able to find its relatives. Dereferences to [`SpanData`] for
/// its fields and field assertions.
#[derive(Clone, Copy, Debug)]
pub struct SpanRef<'a> {
    captured: &'a Captured,
    data: &'a SpanData,
}

impl<'a> Deref for SpanRef<'a> {
    type Target = SpanData;
    fn deref(&self) -> &SpanData {
        self.data
    }
}

impl<'a> SpanRef<'a> {
    /// The parent span, or `None` for a root.
    pub fn parent(&self) -> Option<SpanRef<'a>> {
        self.data.parent.and_then(|id| self.captured.span_by_id(id))
    }

    /// The spans whose parent this is, in creation order.
    pub fn children(&self) -> Vec<SpanRef<'a>> {
        self.captured
            .spans
            .iter()
            .filter(|data| data.parent == Some(self.data.id))
            .map(|data| self.captured.span_ref(data))
            .collect()
    }

    /// The spans this one follows from, in the order they were added.
    pub fn causes(&self) -> Vec<SpanRef<'a>> {
        self.data.follows_from.iter().filter_map(|id| self.captured.span_by_id(*id)).collect()
    }

    /// The events that happened in this span (not in its children), in order.
    pub fn events(&self) -> Vec<EventRef<'a>> {
        self.captured
            .events
            .iter()
            .filter(|data| data.parent == Some(self.data.id))
            .map(|data| EventRef { captured: self.captured, data })
            .collect()
    }

    /// How many times the span was entered.
    pub fn entered_count(&self) -> usize {
        self.data.entered
    }

    /// How many times the span was exited.
    pub fn exited_count(&self) -> usize {
        self.data.exited
    }

    /// Whether the span was closed.
    pub fn is_closed(&self) -> bool {
        self.data.closed
    }

    /// Panics unless field `name` was declared but has no value (yet).
    #[track_caller]
    pub fn assert_field_empty(&self, name: &str) -> SpanRef<'a> {
        self.data.assert_field_empty(name);
        *self
    }

    /// Panics unless the parent is the span called `name`.
    #[track_caller]
    pub fn assert_parent(&self, name: &str) -> SpanRef<'a> {
        let parent = self.parent().map(|parent| parent.name);
        assert_eq!(
            parent,
            Some(name),
            "span `{}`: parent is {:?}, expected `{}`",
            self.data.name,
            parent,
            name
        );
        *self
    }

    /// Panics unless the span has no parent.
    #[track_caller]
    pub fn assert_root(&self) -> SpanRef<'a> {
        let parent = self.parent().map(|parent| parent.name);
        assert!(
            self.data.parent.is_none(),
            "span `{}`: expected a root span, found parent {:?}",
            self.data.name,
            parent
        );
        *self
    }

    /// Panics unless the span follows from exactly the spans called `names`, in
    /// that order.
    #[track_caller]
    pub fn assert_follows_from(&self, names: &[&str]) -> SpanRef<'a> {
        let causes: Vec<&str> = self.causes().iter().map(|cause| cause.data.name).collect();
        assert_eq!(
            causes, names,
            "span `{}`: follows from {:?}, expected {:?}",
            self.data.name, causes, names
        );
        *self
    }
}

/// A captured event, able to find its span. Dereferences to [`EventData`] for its
/// fields and field assertions.
#[derive(Clone, Copy, Debug)]
pub struct EventRef<'a> {
    captured: &'a Captured,
    data: &'a EventData,
}

impl<'a> Deref for EventRef<'a> {
    type Target = EventData;
    fn deref(&self) -> &EventData {
        self.data
    }
}

impl<'a> EventRef<'a> {
    /// The span the event happened in, or `None` outside every span.
    pub fn span(&self) -> Option<SpanRef<'a>> {
        self.data.parent.and_then(|id| self.captured.span_by_id(id))
    }

    /// Whether the event happened in the span called `name`.
    pub fn in_span(&self, name: &str) -> bool {
        self.span().is_some_and(|span| span.data.name == name)
    }

    /// Panics unless the event happened in the span called `name`.
    #[track_caller]
    pub fn assert_in_span(&self, name: &str) -> EventRef<'a> {
        let span = self.span().map(|span| span.data.name);
        assert_eq!(
            span,
            Some(name),
            "{} event at {}:{}: happened in {:?}, expected `{}`",
            self.data.level,
            self.data.file,
            self.data.line,
            span,
            name
        );
        *self
    }
}
