//! Every field form that `span!` and `event!` accept, and how each value is recorded.

use std::num::{NonZeroI128, NonZeroI8, NonZeroU16, NonZeroU64, NonZeroUsize, Wrapping};

use vesk::testing::{capture, RecordedValue};
use vesk::{event, field, span, Level};

#[derive(Debug)]
struct Point {
    x: i32,
    y: i32,
}

impl std::fmt::Display for Point {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(f, "({}, {})", self.x, self.y)
    }
}

#[test]
fn primitive_and_standard_types_are_recorded_as_typed_values() {
    let text = String::from("owned");
    let slice: &str = "borrowed";
    let captured = capture(|| {
        let _span = span!(
            Level::INFO,
            "types",
            i8 = -8i8,
            i16 = -16i16,
            i32 = -32i32,
            i64 = -64i64,
            isize = -1isize,
            u8 = 8u8,
            u16 = 16u16,
            u32 = 32u32,
            u64 = 64u64,
            usize = 1usize,
            i128 = -128i128,
            u128 = 128u128,
            f32 = 1.5f32,
            f64 = 2.25f64,
            bool = true,
            str = slice,
            string = text,
            nz.u64 = NonZeroU64::new(7).unwrap(),
            nz.i8 = NonZeroI8::new(-3).unwrap(),
            nz.u16 = NonZeroU16::new(9).unwrap(),
            nz.usize = NonZeroUsize::new(4).unwrap(),
            nz.i128 = NonZeroI128::new(-5).unwrap(),
            wrapping = Wrapping(250u8),
            wrapped.str = Wrapping("w"),
        );
    });
    let span = captured.span("types");
    let expected: Vec<(&str, RecordedValue)> = vec![
        ("i8", RecordedValue::I64(-8)),
        ("i16", RecordedValue::I64(-16)),
        ("i32", RecordedValue::I64(-32)),
        ("i64", RecordedValue::I64(-64)),
        ("isize", RecordedValue::I64(-1)),
        ("u8", RecordedValue::U64(8)),
        ("u16", RecordedValue::U64(16)),
        ("u32", RecordedValue::U64(32)),
        ("u64", RecordedValue::U64(64)),
        ("usize", RecordedValue::U64(1)),
        ("i128", RecordedValue::I128(-128)),
        ("u128", RecordedValue::U128(128)),
        ("f32", RecordedValue::F64(1.5)),
        ("f64", RecordedValue::F64(2.25)),
        ("bool", RecordedValue::Bool(true)),
        ("str", RecordedValue::str("borrowed")),
        ("string", RecordedValue::str("owned")),
        ("nz.u64", RecordedValue::U64(7)),
        ("nz.i8", RecordedValue::I64(-3)),
        ("nz.u16", RecordedValue::U64(9)),
        ("nz.usize", RecordedValue::U64(4)),
        ("nz.i128", RecordedValue::I128(-5)),
        ("wrapping", RecordedValue::U64(250)),
        ("wrapped.str", RecordedValue::str("w")),
    ];
    for (name, value) in &expected {
        span.assert_field(name, value.clone());
    }
    let names: Vec<&str> = expected.iter().map(|(name, _)| *name).collect();
    assert_eq!(span.field_names(), names, "fields keep their declared order");
    assert_eq!(span.declared_fields, names.as_slice());
    // Recording borrowed: the owned string is still usable.
    assert_eq!(text, "owned");
}

#[test]
fn references_options_and_wrappers_record_what_they_point_to() {
    let mut buffer = String::from("mutable");
    let number = 5u32;
    let captured = capture(|| {
        let by_mut: &mut String = &mut buffer;
        let nested: &&&u32 = &&&number;
        let _span = span!(
            Level::INFO,
            "refs",
            by_mut = by_mut,
            nested = nested,
            deep = &&mut "str",
            some = Some(3i16),
            none = None::<u8>,
            opt_ref = Some(&number),
            boxed = Box::new(9u8),
            arc = std::sync::Arc::new("shared"),
            rc = std::rc::Rc::new(-2i8),
            cow = std::borrow::Cow::Borrowed("cow"),
            ch = 'x',
        );
        // `by_mut` was borrowed, not moved: it can still be written through.
        by_mut.push('!');
    });
    let span = captured.span("refs");
    span.assert_field("by_mut", "mutable")
        .assert_field("nested", 5u32)
        .assert_field("deep", "str")
        .assert_field("some", RecordedValue::I64(3))
        .assert_field("opt_ref", 5u64)
        .assert_field("boxed", 9u8)
        .assert_field("arc", "shared")
        .assert_field("rc", -2i8)
        .assert_field("cow", "cow")
        .assert_field_debug("ch", "'x'")
        .assert_field_empty("none");
    assert_eq!(buffer, "mutable!");
}

#[test]
fn debug_display_and_shorthand_forms() {
    let point = Point { x: 1, y: 2 };
    let name = "ada";
    let captured = capture(|| {
        let _span = span!(Level::INFO, "forms",
            dbg = ?point, disp = %point, ?name, %point,
            via.debug = field::debug(&point), via.display = field::display(&point),
            name, a.b.c = "dotted", r#type = 1u8, self = 2u8, return = 3u8, expr = ?(point.x + point.y)
        );
    });
    let span = captured.span("forms");
    span.assert_field_debug("dbg", "Point { x: 1, y: 2 }")
        .assert_field_display("disp", "(1, 2)")
        .assert_field_display("point", "(1, 2)")
        .assert_field_debug("via.debug", "Point { x: 1, y: 2 }")
        .assert_field_display("via.display", "(1, 2)")
        .assert_field("a.b.c", "dotted")
        .assert_field("self", 2u8)
        .assert_field("return", 3u8)
        .assert_field_debug("expr", "3");
    // `?name` first records "ada" through Debug, and the bare `name` later
    // replaces it with the typed string.
    span.assert_field("name", "ada");
    assert_eq!(span.field_debug("dbg"), Some("Point { x: 1, y: 2 }"));
    assert_eq!(span.field_display("dbg"), None);
    // Keywords are field names as written; a raw identifier keeps its prefix.
    assert!(span.declared_fields.contains(&"self"));
    assert!(span.declared_fields.contains(&"r#type"));
    assert_eq!(point.x, 1, "`?point` and `%point` only borrowed");
}

#[test]
fn dotted_shorthand_reads_a_field_path() {
    let point = Point { x: 4, y: 5 };
    let captured = capture(|| {
        event!(Level::INFO, ?point.x, %point.y, point.x);
    });
    let event = captured.events()[0];
    assert_eq!(event.field_names(), ["point.x", "point.y"]);
    // The later bare `point.x` replaces the debug form.
    event.assert_field("point.x", 4i32).assert_field_display("point.y", "5");
}

#[test]
fn trailing_commas_are_optional_everywhere() {
    let captured = capture(|| {
        let a = 1u8;
        let _s1 = span!(Level::INFO, "no_fields");
        let _s2 = span!(Level::INFO, "comma_after_name",);
        let _s3 = span!(Level::INFO, "one", a = a);
        let _s4 = span!(Level::INFO, "one_comma", a = a,);
        let _s5 = span!(Level::INFO, "shorthand_last", ?a);
        let _s6 = span!(Level::INFO, "shorthand_last_comma", %a,);
        event!(Level::INFO);
        event!(Level::INFO,);
        event!(Level::INFO, a = ?a);
        event!(Level::INFO, a = %a,);
    });
    assert_eq!(
        captured.span_names(),
        [
            "no_fields",
            "comma_after_name",
            "one",
            "one_comma",
            "shorthand_last",
            "shorthand_last_comma"
        ]
    );
    captured.span("one_comma").assert_field("a", 1u8);
    captured.span("shorthand_last").assert_field_debug("a", "1");
    captured.span("shorthand_last_comma").assert_field_display("a", "1");
    let events = captured.events();
    assert_eq!(events.len(), 4);
    assert!(events[0].fields.is_empty() && events[1].fields.is_empty());
    events[2].assert_field_debug("a", "1");
    events[3].assert_field_display("a", "1");
}

#[test]
fn empty_fields_are_declared_and_recorded_later() {
    let captured = capture(|| {
        let span =
            span!(Level::INFO, "later", status = field::Empty, id = 1u8, detail = field::Empty);
        span.record("status", 200u16);
        span.record("status", 204u16); // a second record replaces the first
        span.record("undeclared", 1u8); // ignored
        span.record("id", field::display("one"));
    });
    let span = captured.span("later");
    span.assert_field("status", 204u16)
        .assert_field_display("id", "one")
        .assert_field_empty("detail")
        .assert_no_field("undeclared");
    assert_eq!(span.declared_fields, ["status", "id", "detail"]);
    assert_eq!(
        captured.timeline(),
        ["new later", "record later", "record later", "record later", "close later"]
    );
}

#[test]
fn events_record_messages_and_result_fields() {
    let error = std::io::Error::new(std::io::ErrorKind::NotFound, "no such file");
    let value: Result<u32, String> = Ok(7);
    let captured = capture(|| {
        event!(target: module_path!(), Level::ERROR, error = %error);
        event!(target: module_path!(), Level::ERROR, error = ?error);
        event!(target: module_path!(), Level::INFO, return = ?value);
        event!(target: module_path!(), Level::INFO, return = %7u8);
        event!(Level::WARN, "plain message");
        event!(Level::WARN, attempt = 2u8, "retry {} of {}", 2, 3);
    });
    let events = captured.events();
    events[0].assert_field_display("error", "no such file");
    events[1].assert_field_debug("error", &format!("{error:?}"));
    events[2].assert_field_debug("return", "Ok(7)");
    events[3].assert_field_display("return", "7");
    assert_eq!(events[4].message(), Some("plain message"));
    events[5].assert_field("attempt", 2u8);
    assert_eq!(events[5].message(), Some("retry 2 of 3"));
    assert_eq!(events[5].field_names(), ["attempt", "message"]);
    assert_eq!(error.kind(), std::io::ErrorKind::NotFound, "the error was only borrowed");
}

#[test]
fn shortcut_macros_use_their_levels() {
    let captured = capture(|| {
        let spans = [
            vesk::trace_span!("t"),
            vesk::debug_span!("d", n = 1u8),
            vesk::info_span!(target: "custom", "i"),
            vesk::warn_span!(parent: None, "w"),
            vesk::error_span!(target: "custom", parent: None, "e", n = 2u8),
        ];
        vesk::trace!("t");
        vesk::debug!(n = 1u8);
        vesk::info!(target: "custom", "i");
        vesk::warn!(parent: None, "w");
        vesk::error!(target: "custom", parent: None, n = 2u8, "e");
        drop(spans);
    });
    let levels: Vec<Level> = captured.spans().iter().map(|span| span.level).collect();
    let expected = [Level::TRACE, Level::DEBUG, Level::INFO, Level::WARN, Level::ERROR];
    assert_eq!(levels, expected);
    let levels: Vec<Level> = captured.events().iter().map(|event| event.level).collect();
    assert_eq!(levels, expected);
    assert_eq!(captured.span("e").target, "custom");
    captured.span("e").assert_field("n", 2u8);
    assert_eq!(captured.events()[4].target, "custom");
    assert_eq!(captured.events()[4].message(), Some("e"));
}

/// Records a span (with and without an explicit parent) and an event (with and
/// without a message) with one field for each identifier, each valued by its own
/// name, and checks that every value arrives under its name and in order.
macro_rules! assert_every_value_arrives {
    ($($field:ident)*) => {{
        let expected: Vec<&str> = vec![$(stringify!($field)),*];
        let captured = capture(|| {
            let root = span!(target: "lengths", Level::INFO, "attribute form", $($field = stringify!($field)),*);
            let _child = span!(parent: &root, Level::INFO, "child", $($field = stringify!($field)),*);
            event!(target: "lengths", Level::INFO, $($field = stringify!($field)),*);
            event!(parent: &root, Level::WARN, $($field = stringify!($field),)* "with a message");
        });
        let spans = [captured.span("attribute form"), captured.span("child")];
        let events = captured.events();
        assert_eq!(events.len(), 2, "{} fields", expected.len());
        for (what, names, values) in spans
            .iter()
            .map(|s| ("span", s.field_names(), s.fields.clone()))
            .chain(events.iter().map(|e| ("event", e.field_names(), e.fields.clone())))
        {
            let names: Vec<&str> = names.into_iter().filter(|n| *n != "message").collect();
            assert_eq!(names, expected, "{what} with {} fields", expected.len());
            for (name, value) in values.iter().filter(|(n, _)| *n != "message") {
                assert_eq!(*value, RecordedValue::str(*name), "{what} field {name}");
            }
        }
        assert_eq!(events[1].message(), Some("with a message"));
    }};
}

#[test]
fn field_lists_of_every_length_record_every_value_in_order() {
    // Sixteen values travel as a tuple, longer lists as a slice: both sides of
    // that boundary, and the short lists.
    assert_every_value_arrives!();
    assert_every_value_arrives!(f0);
    assert_every_value_arrives!(f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15);
    assert_every_value_arrives!(f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 f16);
    assert_every_value_arrives!(
        f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19 f20 f21 f22 f23
    );
}
