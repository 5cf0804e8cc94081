//! The code that `#[vesk::instrument]` generates, written out by hand: every body
//! shape must compile against the library and record what it promises.

#![deny(warnings)]

use vesk::testing::{block_on, capture, yield_now, RecordedValue};
use vesk::{Level, Span};

#[derive(Debug)]
struct Config {
    retries: u8,
}

// fn open(path: &str, data: String, config: &Config, out: &mut String) -> usize
fn open(path: &str, data: String, config: &Config, out: &mut String) -> usize {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO)
        || ::vesk::if_log_enabled!(::vesk::Level::INFO, {true} else {false})
    {
        __vesk_attr_span = ::vesk::span!(target: module_path!(), ::vesk::Level::INFO, "open",
            path = path, data = data, config = ::vesk::field::debug(&config), out = out,);
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    #[allow(clippy::suspicious_else_formatting)]
    {
        #[warn(clippy::suspicious_else_formatting)]
        {
            // The body still owns `data` and can write through `out`.
            out.push_str(&data);
            ::vesk::event!(Level::DEBUG, "writing");
            path.len() + data.len() + usize::from(config.retries)
        }
    }
}

// #[instrument(err, ret, level = "debug", fields(kind = "parse", attempt = ::vesk::field::Empty))]
fn parse(text: &str) -> Result<u32, std::num::ParseIntError> {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::DEBUG)
        || ::vesk::if_log_enabled!(::vesk::Level::DEBUG, {true} else {false})
    {
        __vesk_attr_span = ::vesk::span!(target: "custom::target", ::vesk::Level::DEBUG, "parse",
            text = text, kind = "parse", attempt = ::vesk::field::Empty);
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    match ::vesk::__private::call_once(move || {
        Span::current().record("attempt", 1u8);
        text.trim().parse::<u32>()
    }) {
        #[allow(clippy::unit_arg)]
        Ok(x) => {
            ::vesk::event!(target: "custom::target", ::vesk::Level::DEBUG, return = ?x);
            Ok(x)
        }
        Err(e) => {
            ::vesk::event!(target: "custom::target", ::vesk::Level::ERROR, error = %e);
            Err(e)
        }
    }
}

// #[instrument(ret(Display), skip_all, follows_from = causes)]
fn joined(causes: &[Span], parts: &[&str]) -> String {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO)
        || ::vesk::if_log_enabled!(::vesk::Level::INFO, {true} else {false})
    {
        __vesk_attr_span = ::vesk::span!(target: module_path!(), ::vesk::Level::INFO, "joined",);
        #[allow(unused_parens)]
        for cause in (causes) {
            __vesk_attr_span.follows_from(cause);
        }
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    let x = ::vesk::__private::call_once(move || parts.join("+"));
    ::vesk::event!(target: module_path!(), ::vesk::Level::INFO, return = %x);
    x
}

// #[instrument(err(Debug))] on a method
struct Store;
impl Store {
    fn get(&self, key: u64) -> Result<(), String> {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO)
            || ::vesk::if_log_enabled!(::vesk::Level::INFO, {true} else {false})
        {
            __vesk_attr_span = ::vesk::span!(target: module_path!(), ::vesk::Level::INFO, "get",
                self = ::vesk::field::debug(&self), key = key,);
            __vesk_attr_guard = __vesk_attr_span.enter();
        }
        match ::vesk::__private::call_once(move || Err(format!("no key {key}"))) {
            #[allow(clippy::unit_arg)]
            Ok(x) => Ok(x),
            Err(e) => {
                ::vesk::event!(target: module_path!(), ::vesk::Level::ERROR, error = ?e);
                Err(e)
            }
        }
    }
}

impl std::fmt::Debug for Store {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str("Store")
    }
}

// #[instrument(err, ret, parent = parent)] on an async fn
async fn fetch(parent: Option<vesk::Id>, id: u64) -> Result<u64, String> {
    let __vesk_attr_span =
        ::vesk::span!(target: "net", parent: parent, ::vesk::Level::WARN, "fetch", id = id,);
    let __vesk_instrument_future = async move {
        let __match_scrutinee = async move {
            yield_now().await;
            if id == 0 {
                Err(String::from("zero"))
            } else {
                Ok(id * 10)
            }
        }
        .await;
        match __match_scrutinee {
            #[allow(clippy::unit_arg)]
            Ok(x) => {
                ::vesk::event!(target: "net", ::vesk::Level::WARN, return = ?x);
                Ok(x)
            }
            Err(e) => {
                ::vesk::event!(target: "net", ::vesk::Level::ERROR, error = %e);
                Err(e)
            }
        }
    };
    if !__vesk_attr_span.is_disabled() {
        ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
    } else {
        __vesk_instrument_future.await
    }
}

#[test]
fn synchronous_shapes_record_spans_fields_and_result_events() {
    let config = Config { retries: 2 };
    let mut out = String::new();
    let captured = capture(|| {
        assert_eq!(open("a.txt", String::from("xyz"), &config, &mut out), 10);
        assert_eq!(parse(" 42 "), Ok(42));
        assert!(parse("x").is_err());
        assert!(Store.get(7).is_err());
    });
    assert_eq!(out, "xyz");

    let open = captured.span("open");
    open.assert_field("path", "a.txt")
        .assert_field("data", "xyz")
        .assert_field_debug("config", "Config { retries: 2 }")
        .assert_field("out", "")
        .assert_root();
    assert_eq!((open.level, open.target), (Level::INFO, module_path!()));
    open.events()[0].assert_field_display("message", "writing");

    let parses = captured.spans_named("parse");
    assert_eq!(parses.len(), 2);
    for span in &parses {
        assert_eq!((span.level, span.target), (Level::DEBUG, "custom::target"));
        span.assert_field("kind", "parse").assert_field("attempt", 1u8);
        assert_eq!(span.entered_count(), 1);
    }
    parses[0].events()[0].assert_field_debug("return", "42");
    assert_eq!(parses[0].events()[0].level, Level::DEBUG);
    let error = parses[1].events()[0];
    error.assert_field_display("error", "invalid digit found in string");
    assert_eq!(error.level, Level::ERROR);

    let get = captured.span("get");
    get.assert_field_debug("self", "Store").assert_field("key", RecordedValue::U64(7));
    get.events()[0].assert_field_debug("error", "\"no key 7\"");
}

#[test]
fn follows_from_loop_links_every_cause() {
    let captured = capture(|| {
        let a = vesk::info_span!("a");
        let b = vesk::info_span!("b");
        assert_eq!(joined(&[a, b], &["x", "y"]), "x+y");
    });
    let joined = captured.span("joined");
    joined.assert_follows_from(&["a", "b"]);
    assert!(joined.fields.is_empty());
    joined.events()[0].assert_field_display("return", "x+y");
}

#[test]
fn asynchronous_shape_instruments_the_future() {
    let captured = capture(|| {
        let root = vesk::info_span!("root");
        assert_eq!(block_on(fetch(root.id(), 4)), Ok(40));
        assert!(block_on(fetch(None, 0)).is_err());
    });
    let fetches = captured.spans_named("fetch");
    fetches[0].assert_parent("root").assert_field("id", 4u64);
    assert!(fetches[0].explicit_parent);
    fetches[1].assert_root();
    for span in &fetches {
        assert_eq!(span.entered_count(), 2, "entered once per poll");
        assert_eq!((span.level, span.target), (Level::WARN, "net"));
    }
    fetches[0].events()[0].assert_field_debug("return", "40");
    fetches[1].events()[0].assert_field_display("error", "zero");
}

#[test]
fn without_a_subscriber_every_shape_still_runs() {
    let mut out = String::new();
    assert_eq!(open("p", String::from("d"), &Config { retries: 0 }, &mut out), 2);
    assert_eq!(parse("5"), Ok(5));
    assert_eq!(joined(&[], &["q"]), "q");
    assert_eq!(block_on(fetch(None, 1)), Ok(10));
}
