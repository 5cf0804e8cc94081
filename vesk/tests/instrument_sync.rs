//! Synchronous functions under `#[vesk::instrument]`, observed with the capturing subscriber.

use std::fmt;
use std::num::{NonZeroUsize, Wrapping};

use vesk::testing::{self, RecordedValue};
use vesk::{instrument, Level};

#[instrument]
fn plain(a: u32, b: Vec<u8>, c: &str, d: String, e: char) -> usize {
    a as usize + b.len() + c.len() + d.len() + e.len_utf8()
}

#[test]
fn arguments_become_fields_recorded_by_their_written_type() {
    let captured = testing::capture(|| {
        plain(1, vec![1, 2], "xy", "z".into(), 'c');
    });
    let span = captured.span("plain");
    assert_eq!(span.level, Level::INFO);
    assert_eq!(span.target, "instrument_sync");
    span.assert_root()
        .assert_field("a", RecordedValue::U64(1))
        .assert_field_debug("b", "[1, 2]")
        .assert_field("c", "xy")
        .assert_field("d", "z")
        .assert_field_debug("e", "'c'");
    assert_eq!(span.entered_count(), 1);
    assert_eq!(span.exited_count(), 1);
    assert!(span.is_closed());
}

#[allow(clippy::too_many_arguments)]
#[instrument]
fn value_types(
    n: NonZeroUsize,
    w: Wrapping<u8>,
    f: f64,
    flag: bool,
    r: &&mut str,
    (x, y): (u32, u32),
    Point { px, py: renamed }: Point,
    _: u8,
) {
    let _ = (n, w, f, flag, r, x, y, px, renamed);
}

#[derive(Debug, Clone, Copy)]
struct Point {
    px: i32,
    py: i32,
}

#[test]
fn value_and_debug_recording_follow_the_written_type_and_pattern() {
    let mut s = String::from("rr");
    let captured = testing::capture(|| {
        value_types(
            NonZeroUsize::new(3).unwrap(),
            Wrapping(4),
            1.5,
            true,
            &s.as_mut_str(),
            (5, 6),
            Point { px: 7, py: 8 },
            9,
        )
    });
    let span = captured.span("value_types");
    span.assert_field("n", RecordedValue::U64(3))
        .assert_field("w", RecordedValue::U64(4))
        .assert_field("f", RecordedValue::F64(1.5))
        .assert_field("flag", true)
        .assert_field("r", "rr")
        // Destructured bindings are recorded through Debug, whatever their type.
        .assert_field_debug("x", "5")
        .assert_field_debug("y", "6")
        .assert_field_debug("px", "7")
        .assert_field_debug("renamed", "8")
        .assert_no_field("py");
    assert_eq!(span.field_names().len(), 9, "{:?}", span.field_names());
}

// Every pattern that binds records its bindings: slices with their rest, parentheses, a
// macro's `$p:pat` and `$p:pat_param`, and or-patterns (what every alternative binds).
macro_rules! patterns_from_a_macro {
    ($p:pat, $i:ident, $k:pat_param, $read_k:expr) => {
        #[instrument]
        fn from_fragments($p: (u8, u8), $i: u8, $k: u8) -> u8 {
            $i + $read_k
        }
    };
}
patterns_from_a_macro!((_x, _y), j, k, k);

#[instrument]
fn slices_and_parentheses(
    [a, b]: [u8; 2],
    #[allow(unused_parens)] (c): u8,
    d: u8,
    [head, rest @ ..]: [u8; 3],
    (Ok(either) | Err(either)): Result<u8, u8>,
) -> u8 {
    a + b + c + d + head + rest.len() as u8 + either
}

#[test]
fn bindings_of_every_pattern_are_recorded() {
    let captured = testing::capture(|| {
        assert_eq!(from_fragments((1, 2), 3, 4), 7);
        assert_eq!(slices_and_parentheses([1, 2], 3, 4, [5, 6, 7], Err(8)), 25);
    });
    let span = captured.span("from_fragments");
    span.assert_field_debug("_x", "1")
        .assert_field_debug("_y", "2")
        .assert_field("j", RecordedValue::U64(3))
        .assert_field("k", RecordedValue::U64(4));
    assert_eq!(span.field_names(), ["_x", "_y", "j", "k"]);
    let span = captured.span("slices_and_parentheses");
    span.assert_field_debug("a", "1")
        .assert_field_debug("b", "2")
        .assert_field("c", RecordedValue::U64(3))
        .assert_field("d", RecordedValue::U64(4))
        .assert_field_debug("head", "5")
        .assert_field_debug("rest", "[6, 7]")
        .assert_field_debug("either", "8");
    assert_eq!(span.field_names().len(), 7, "{:?}", span.field_names());
}

#[instrument(name = "custom", target = "my::target", level = "debug", skip(secret))]
fn renamed(visible: u8, secret: &str) -> u8 {
    visible + secret.len() as u8
}

const SPAN_NAME: &str = "from_a_constant";
const TARGET: &str = "constant::target";

#[instrument(name = SPAN_NAME, target = TARGET, level = Level::WARN, skip_all)]
fn constants(a: u8) -> u8 {
    a
}

#[instrument(level = 1)]
fn numeric_trace() {}

#[instrument(level = 0x5)]
fn numeric_error() {}

#[test]
fn name_target_level_and_skips() {
    let captured = testing::capture(|| {
        renamed(1, "hidden");
        constants(2);
        numeric_trace();
        numeric_error();
    });
    let span = captured.span("custom");
    assert_eq!(span.target, "my::target");
    assert_eq!(span.level, Level::DEBUG);
    span.assert_field("visible", RecordedValue::U64(1)).assert_no_field("secret");

    let span = captured.span("from_a_constant");
    assert_eq!(span.target, "constant::target");
    assert_eq!(span.level, Level::WARN);
    assert!(span.field_names().is_empty());

    assert_eq!(captured.span("numeric_trace").level, Level::TRACE);
    assert_eq!(captured.span("numeric_error").level, Level::ERROR);
}

#[instrument(fields(a = 10, b.c = "x", ?dbg, %disp, later, kind = ?(a, 1), shown = %a))]
fn custom_fields(a: u32, dbg: Vec<u8>, disp: &str) {
    vesk::Span::current().record("later", 99u64);
    let _ = (a, dbg, disp);
}

#[test]
fn custom_fields_replace_or_join_the_arguments() {
    let captured = testing::capture(|| custom_fields(3, vec![1], "d"));
    captured
        .span("custom_fields")
        // `a = 10` hides the argument `a`.
        .assert_field("a", RecordedValue::I64(10))
        .assert_field("b.c", "x")
        .assert_field_debug("dbg", "[1]")
        .assert_field_display("disp", "d")
        .assert_field("later", RecordedValue::U64(99))
        .assert_field_debug("kind", "(3, 1)")
        .assert_field_display("shown", "3");
}

#[derive(Debug)]
struct Failure(&'static str);

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "failure: {}", self.0)
    }
}

#[instrument(err)]
fn err_display(fail: bool) -> Result<u8, Failure> {
    if fail {
        return Err(Failure("early"));
    }
    Ok(1)
}

#[instrument(err(Debug, level = "warn"), ret(Display), level = "debug")]
fn err_debug_ret_display(fail: bool) -> Result<u8, Failure> {
    if fail {
        Err(Failure("late"))
    } else {
        Ok(2)
    }
}

#[instrument(ret, level = "debug")]
fn ret_default(x: u8) -> Option<u8> {
    if x == 0 {
        return None;
    }
    Some(x)
}

#[instrument(ret(level = "trace"))]
fn ret_level() -> u8 {
    5
}

#[test]
fn err_and_ret_events() {
    let captured = testing::capture(|| {
        assert!(err_display(true).is_err());
        assert_eq!(err_display(false).ok(), Some(1));
        assert!(err_debug_ret_display(true).is_err());
        assert_eq!(err_debug_ret_display(false).ok(), Some(2));
        assert_eq!(ret_default(0), None);
        assert_eq!(ret_default(4), Some(4));
        assert_eq!(ret_level(), 5);
    });
    let events = captured.events();
    assert_eq!(events.len(), 6, "{:?}", captured.timeline());

    // `err`: Display at ERROR, only for the `Err` call; the early `return` reaches it.
    assert_eq!(events[0].level, Level::ERROR);
    events[0].assert_in_span("err_display").assert_field_display("error", "failure: early");

    // `err(Debug, level = "warn")` and `ret(Display)` at the span's level.
    assert_eq!(events[1].level, Level::WARN);
    events[1].assert_field_debug("error", "Failure(\"late\")");
    assert_eq!(events[2].level, Level::DEBUG);
    events[2].assert_in_span("err_debug_ret_display").assert_field_display("return", "2");

    // `ret` records the returned value through Debug, also after an early `return`.
    assert_eq!(events[3].level, Level::DEBUG);
    events[3].assert_field_debug("return", "None");
    events[4].assert_field_debug("return", "Some(4)");
    assert_eq!(events[5].level, Level::TRACE);
    events[5].assert_field_debug("return", "5");
}

// Bodies that reborrow a captured `&mut` and hand that borrow back: the closure that the
// `err` / `ret` shapes run the body in must be callable once only for these to compile.
struct Slots(Vec<u8>);

impl Slots {
    #[instrument(skip_all, err)]
    fn get_mut(&mut self, i: usize) -> Result<&mut u8, Failure> {
        self.0.get_mut(i).ok_or(Failure("no slot"))
    }

    #[instrument(skip_all, ret)]
    fn first_mut(&mut self) -> Option<&mut u8> {
        self.0.first_mut()
    }
}

#[test]
fn err_and_ret_bodies_may_return_a_reborrow_of_a_mutable_argument() {
    let mut slots = Slots(vec![7]);
    let captured = testing::capture(|| {
        *slots.get_mut(0).unwrap() += 1;
        assert!(slots.get_mut(3).is_err());
        assert_eq!(slots.first_mut().copied(), Some(8));
    });
    assert_eq!(slots.0, [8]);
    let events = captured.events();
    assert_eq!(events.len(), 2, "{:?}", captured.timeline());
    events[0].assert_in_span("get_mut").assert_field_display("error", "failure: no slot");
    events[1].assert_in_span("first_mut").assert_field_debug("return", "Some(8)");
}

#[instrument]
fn outer_fn() -> u8 {
    inner_fn(2)
}

#[instrument(parent = None)]
fn detached() {}

#[instrument(level = "debug")]
fn inner_fn(x: u8) -> u8 {
    detached();
    x
}

#[instrument(follows_from = causes)]
fn follower(causes: Vec<Option<vesk::Id>>) {}

// One `Option<Id>` as the causes: a link when it holds an id, none when it does not. The
// crate denies warnings, so the lint on looping over an `Option` must stay silent.
#[deny(warnings)]
#[instrument(follows_from = cause)]
fn follower_of_one(cause: Option<vesk::Id>) {}

#[test]
fn nesting_parents_and_follows_from() {
    let captured = testing::capture(|| {
        outer_fn();
        let a = vesk::span!(Level::INFO, "cause_a");
        let b = vesk::span!(Level::INFO, "cause_b");
        follower(vec![a.id(), b.id()]);
        let c = vesk::span!(Level::INFO, "cause_c");
        follower_of_one(c.id());
        follower_of_one(None);
    });
    captured.span("inner_fn").assert_parent("outer_fn").assert_field("x", RecordedValue::U64(2));
    captured.span("detached").assert_root();
    captured.span("follower").assert_follows_from(&["cause_a", "cause_b"]);
    let of_one = captured.spans_named("follower_of_one");
    of_one[0].assert_follows_from(&["cause_c"]);
    of_one[1].assert_follows_from(&[]);
}

struct Counter {
    n: u32,
}

impl Counter {
    #[instrument]
    fn by_ref(&self) -> u32 {
        self.n
    }

    #[instrument(skip(self))]
    fn by_mut(&mut self, by: u32) {
        self.n += by;
    }

    #[instrument(fields(n = self.n))]
    fn by_value(self) -> u32 {
        self.n
    }

    #[instrument]
    fn boxed(self: Box<Self>) -> u32 {
        self.n
    }
}

impl fmt::Debug for Counter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Counter({})", self.n)
    }
}

#[test]
fn methods_with_every_receiver() {
    let captured = testing::capture(|| {
        let mut c = Counter { n: 1 };
        c.by_ref();
        c.by_mut(2);
        Box::new(Counter { n: 7 }).boxed();
        c.by_value();
    });
    captured.span("by_ref").assert_field_debug("self", "Counter(1)");
    captured.span("by_mut").assert_no_field("self").assert_field("by", RecordedValue::U64(2));
    captured
        .span("by_value")
        .assert_field_debug("self", "Counter(3)")
        .assert_field("n", RecordedValue::U64(3));
    captured.span("boxed").assert_field_debug("self", "Counter(7)");
}

#[instrument(ret)]
fn generic<'a, T, const N: usize>(items: &'a [T; N], extra: impl fmt::Debug) -> impl fmt::Debug + 'a
where
    T: fmt::Debug + Clone + 'a,
{
    let _ = extra;
    items.iter().cloned().collect::<Vec<T>>()
}

#[instrument]
fn r#match(r#type: u8) -> u8 {
    r#type
}

#[test]
fn generics_lifetimes_impl_trait_and_raw_identifiers() {
    let captured = testing::capture(|| {
        let v = generic(&[1, 2], "extra");
        assert_eq!(format!("{v:?}"), "[1, 2]");
        r#match(3);
    });
    let span = captured.span("generic");
    span.assert_field_debug("items", "[1, 2]").assert_field_debug("extra", "\"extra\"");
    span.events()[0].assert_field_debug("return", "[1, 2]");
    captured.span("r#match").assert_field("r#type", RecordedValue::U64(3));
}

#[instrument]
fn diverges(code: i32) -> ! {
    panic!("diverged with {code}")
}

struct Exit;

impl Exit {
    #[instrument(skip(self))]
    fn now(&self, why: &str) -> ! {
        panic!("{why}")
    }
}

#[test]
fn functions_returning_never_are_entered_before_they_diverge() {
    let captured = testing::capture(|| {
        assert!(std::panic::catch_unwind(|| diverges(3)).is_err());
        assert!(std::panic::catch_unwind(|| Exit.now("bye")).is_err());
    });
    let span = captured.span("diverges");
    span.assert_field("code", RecordedValue::I64(3));
    assert_eq!(span.entered_count(), 1);
    assert_eq!(captured.span("now").entered_count(), 1);
}

#[test]
fn nothing_is_recorded_when_the_level_is_disabled() {
    let capture = testing::Capture::new().with_max_level(vesk::LevelFilter::WARN);
    capture.run(|| {
        plain(1, vec![], "", String::new(), 'x');
        assert!(err_display(true).is_err());
        let _ = ret_default(1);
    });
    let captured = capture.snapshot();
    assert!(captured.span_names().is_empty(), "{:?}", captured.span_names());
    // The error event is at ERROR and still passes the filter, outside any span.
    assert_eq!(captured.events().len(), 1);
    assert!(captured.events()[0].span().is_none());
}

#[test]
fn without_a_subscriber_every_shape_still_runs() {
    assert_eq!(plain(1, vec![2], "c", String::from("d"), 'e'), 5);
    assert_eq!(err_debug_ret_display(false).ok(), Some(2));
    assert!(err_debug_ret_display(true).is_err());
    assert!(err_display(true).is_err());
    assert_eq!(ret_default(3), Some(3));
    follower(vec![None]);
}

// Declarative macros hand fragments over in invisible groups: the body as a `$body:block`,
// the name as an `$name:ident`, a type as a `$t:ty`.
macro_rules! instrumented_fn {
    ($name:ident, $arg:ident: $t:ty, $body:block) => {
        #[instrument(ret)]
        fn $name($arg: $t) -> $t $body
    };
}

// The type comes in an invisible group too; it is judged as the type inside, so a `u8` is
// recorded as a value.
instrumented_fn!(from_a_macro, x: u8, { x + 1 });

#[test]
fn functions_written_by_declarative_macros() {
    let captured = testing::capture(|| {
        assert_eq!(from_a_macro(1), 2);
    });
    let span = captured.span("from_a_macro");
    span.assert_field("x", RecordedValue::U64(1));
    span.events()[0].assert_field_debug("return", "2");
}

macro_rules! instrumented_getter {
    ($l:lifetime) => {
        impl Counter {
            #[instrument]
            fn get_with<$l>(&$l self, by: &$l u32) -> u32 {
                self.n + by
            }
        }
    };
}

instrumented_getter!('a);

#[test]
fn receivers_with_a_lifetime_from_a_declarative_macro() {
    let captured = testing::capture(|| {
        assert_eq!(Counter { n: 1 }.get_with(&2), 3);
    });
    captured
        .span("get_with")
        .assert_field_debug("self", "Counter(1)")
        .assert_field("by", RecordedValue::U64(2));
}

macro_rules! instrumented_loop {
    ($l:lifetime) => {
        #[instrument(ret)]
        fn find_first_even(items: &[u32]) -> Option<u32> {
            let mut found = None;
            $l: for x in items {
                if x % 2 == 0 {
                    found = Some(*x);
                    break $l;
                }
            }
            found
        }
    };
}

instrumented_loop!('search);

#[test]
fn labels_from_a_declarative_macro() {
    let captured = testing::capture(|| {
        assert_eq!(find_first_even(&[1, 4, 6]), Some(4));
    });
    captured.span("find_first_even").events()[0].assert_field_debug("return", "Some(4)");
}
