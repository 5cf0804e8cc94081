//! The JSON lines subscriber: every line parsed back with `serde_json`.
#![cfg(feature = "json")]

use serde_json::{json, Value};
use vesk::json::JsonLines;
use vesk::{event, field, span, Level};

mod support;
use support::Buffer;

/// Every line written, parsed.
fn objects(buffer: &Buffer) -> Vec<Value> {
    let text = buffer.text();
    assert!(text.ends_with('\n'), "{text}");
    text.lines()
        .map(|line| serde_json::from_str(line).unwrap_or_else(|e| panic!("{e}: {line}")))
        .collect()
}

fn lines(subscriber: JsonLines, f: impl FnOnce()) -> Vec<Value> {
    objects(&written(subscriber, f))
}

fn written(subscriber: JsonLines, f: impl FnOnce()) -> Buffer {
    let buffer = Buffer::default();
    vesk::dispatch::with_default(subscriber.with_writer(buffer.clone()), f);
    buffer
}

/// The object without its timestamp and ids, which are checked for their shape: an
/// object of a span, or of an event in one, has the span's `trace_id` and `span_id`.
fn untimed(mut object: Value) -> Value {
    let map = object.as_object_mut().unwrap();
    let stamp = map.remove("timestamp").expect("a timestamp");
    let shape: String =
        stamp.as_str().unwrap().chars().map(|c| if c.is_ascii_digit() { '0' } else { c }).collect();
    assert_eq!(shape, "0000-00-00T00:00:00.000Z");
    let in_span =
        map.contains_key("span") || map["spans"].as_array().is_some_and(|s| !s.is_empty());
    for (key, digits) in [("trace_id", 32), ("span_id", 16)] {
        match map.remove(key) {
            Some(Value::String(id)) => {
                assert!(in_span, "{key} outside a span");
                assert_eq!(id.len(), digits, "{id}");
                assert!(
                    id.bytes().all(|b| b.is_ascii_hexdigit() && !b.is_ascii_uppercase()),
                    "{id}"
                );
                assert_ne!(id.trim_start_matches('0'), "", "ids are never zero");
            }
            None => assert!(!in_span, "no {key} in a span's object: {map:?}"),
            Some(other) => panic!("{key} is {other}"),
        }
    }
    object
}

#[derive(Debug)]
#[allow(dead_code)] // read through `Debug` only
struct Point {
    x: i32,
}

#[test]
fn events_carry_typed_fields_and_their_spans() {
    let objects = lines(JsonLines::new(), || {
        let outer = span!(target: "shop", Level::INFO, "checkout", user = "ada", n = 2u8, late = field::Empty);
        outer.in_scope(|| {
            outer.record("late", true);
            let inner = span!(target: "shop", Level::DEBUG, "price", point = ?Point { x: 1 });
            inner.in_scope(|| {
                event!(target: "shop", Level::ERROR,
                    code = -7i32, ratio = 0.5f64, ok = false, item = "mango", owned = String::from("s"),
                    big = u128::MAX, small = -3i128, nan = f64::NAN,
                    debug = ?Point { x: 2 }, shown = %"text", "no price for {}", "mango");
            });
        });
        event!(target: "other", Level::WARN, "outside \"quoted\"\n");
        event!(target: "bare", Level::TRACE, n = 1u64);
    });
    let objects: Vec<Value> = objects.into_iter().map(untimed).collect();
    assert_eq!(
        objects,
        [
            json!({
                "level": "ERROR", "target": "shop", "message": "no price for mango",
                "fields": {
                    "code": -7, "ratio": 0.5, "ok": false, "item": "mango", "owned": "s",
                    "big": u128::MAX.to_string(), "small": -3, "nan": "NaN",
                    "debug": "Point { x: 2 }", "shown": "text"
                },
                "spans": [
                    {"name": "checkout", "fields": {"user": "ada", "n": 2, "late": true}},
                    {"name": "price", "fields": {"point": "Point { x: 1 }"}}
                ]
            }),
            json!({"level": "WARN", "target": "other", "message": "outside \"quoted\"\n", "fields": {}, "spans": []}),
            json!({"level": "TRACE", "target": "bare", "fields": {"n": 1}, "spans": []}),
        ]
    );
    // Keys and fields keep their order in the text.
    let text =
        written(JsonLines::new(), || event!(target: "t", Level::INFO, z = 1, a = 2, "m")).text();
    let tail = r#","level":"INFO","target":"t","message":"m","fields":{"z":1,"a":2},"spans":[]}"#;
    assert!(text.starts_with("{\"timestamp\":\""), "{text}");
    assert!(text.ends_with(&format!("{tail}\n")), "{text}");
}

#[vesk::instrument(target = "timed", ret)]
fn sleeps(ms: u64) -> u64 {
    std::thread::sleep(std::time::Duration::from_millis(ms));
    ms
}

#[test]
fn closed_spans_and_the_filter() {
    let filter: vesk::filter::Filter = "info,noisy=off".parse().unwrap();
    let objects = lines(JsonLines::new().with_span_close(true).with_filter(filter), || {
        let outer = span!(target: "timed", Level::INFO, "outer");
        outer.in_scope(|| sleeps(20));
        event!(target: "noisy", Level::ERROR, "dropped");
        event!(target: "timed", Level::DEBUG, "dropped too");
    });
    let objects: Vec<Value> = objects.into_iter().map(untimed).collect();
    assert_eq!(objects.len(), 3, "{objects:#?}");
    assert_eq!(
        objects[0],
        json!({"level": "INFO", "target": "timed", "fields": {"return": "20"},
               "spans": [{"name": "outer", "fields": {}}, {"name": "sleeps", "fields": {"ms": 20}}]})
    );
    let closed = &objects[1];
    assert_eq!(closed["span"], json!({"name": "sleeps", "fields": {"ms": 20}}));
    assert_eq!(closed["spans"], json!([{"name": "outer", "fields": {}}]));
    let busy = closed["busy_ns"].as_u64().unwrap();
    let idle = closed["idle_ns"].as_u64().unwrap();
    assert!(busy >= 20_000_000 && idle < busy, "busy {busy} idle {idle}");
    assert_eq!(objects[2]["span"]["name"], "outer");
    assert_eq!(objects[2]["spans"], json!([]));
}
