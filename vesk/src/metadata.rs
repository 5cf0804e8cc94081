//! What is known about a span or an event before any value is recorded.

use crate::Level;

/// Whether a [`Metadata`] describes a span or an event.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub enum Kind {
    /// A span: a period of time with a beginning and an end.
    Span,
    /// An event: a moment in time.
    Event,
}

/// The static description of a span or an event: its name, target, level,
/// field names and source location.
///
/// `span!` and `event!` build one at each call site that passes the level check;
/// subscribers receive it in [`Subscriber::enabled`](crate::Subscriber::enabled)
/// and with every new span and event.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Metadata {
    kind: Kind,
    name: &'static str,
    target: &'static str,
    level: Level,
    fields: &'static [&'static str],
    module_path: &'static str,
    function: &'static str,
    file: &'static str,
    line: u32,
}

impl Metadata {
    /// Describes a span or event. `fields` are the field names in declared order;
    /// dotted names such as `"user.id"` are single names.
    #[allow(clippy::too_many_arguments)]
    pub const fn new(
        kind: Kind,
        name: &'static str,
        target: &'static str,
        level: Level,
        fields: &'static [&'static str],
        module_path: &'static str,
        file: &'static str,
        line: u32,
    ) -> Metadata {
        Metadata { kind, name, target, level, fields, module_path, function: "", file, line }
    }

    /// The same description with the name of the function it describes, qualified by
    /// its type or trait and not by the module path, such as `"Cart::add"`; an empty
    /// name is none.
    pub const fn with_function(self, function: &'static str) -> Metadata {
        Metadata { function, ..self }
    }

    /// Whether this describes a span or an event.
    pub const fn kind(&self) -> Kind {
        self.kind
    }

    /// Whether this describes a span.
    pub const fn is_span(&self) -> bool {
        matches!(self.kind, Kind::Span)
    }

    /// Whether this describes an event.
    pub const fn is_event(&self) -> bool {
        matches!(self.kind, Kind::Event)
    }

    /// The span's name; for an event, `"event <file>:<line>"`.
    pub const fn name(&self) -> &'static str {
        self.name
    }

    /// The target, by default the module path of the call site.
    pub const fn target(&self) -> &'static str {
        self.target
    }

    /// The level.
    pub const fn level(&self) -> Level {
        self.level
    }

    /// The declared field names, in order.
    pub const fn fields(&self) -> &'static [&'static str] {
        self.fields
    }

    /// The position of the field called `name`, if it was declared.
    pub fn field_index(&self, name: &str) -> Option<usize> {
        self.fields.iter().position(|field| *field == name)
    }

    /// The module path of the call site.
    pub const fn module_path(&self) -> &'static str {
        self.module_path
    }

    /// The name of the function the span describes, qualified by its type or trait
    /// (`"Cart::add"`), when the call site gives one: `#[vesk::instrument]` on an impl
    /// block or a trait gives it for each of their functions. The module path
    /// ([`module_path`](Metadata::module_path)) and `::` before it make the whole
    /// path, `"shop::Cart::add"`, which the OTLP exporter sends as `code.function.name`.
    pub const fn function(&self) -> Option<&'static str> {
        if self.function.is_empty() {
            None
        } else {
            Some(self.function)
        }
    }

    /// The source file of the call site.
    pub const fn file(&self) -> &'static str {
        self.file
    }

    /// The source line of the call site.
    pub const fn line(&self) -> u32 {
        self.line
    }
}
