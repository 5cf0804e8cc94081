use std::collections::HashMap;

use super::*;

const TRACE: &str = "0af7651916cd43dd8448eb211c80319c";
const SPAN: &str = "b7ad6b7169203331";

/// What a request's headers give: the parent's trace id, span id and sampled flag, and the
/// trace state passed on; `None` for a new root.
type Parent = Option<(String, String, bool, Option<String>)>;

/// A case's name, the request's headers, and what they give.
type Case = (&'static str, Vec<(&'static str, String)>, Parent);

fn parent(trace: &str, span: &str, sampled: bool, state: Option<&str>) -> Parent {
    Some((trace.into(), span.into(), sampled, state.map(str::to_owned)))
}

fn read(headers: &[(&str, String)]) -> Parent {
    let remote = extract(headers);
    remote.span_context().map(|context| {
        assert!(context.is_remote());
        (
            context.trace_id().to_string(),
            context.span_id().to_string(),
            context.is_sampled(),
            remote.trace_state().map(str::to_owned),
        )
    })
}

#[test]
fn traceparent_and_tracestate_are_read_as_w3c_trace_context_says() {
    let valid = format!("00-{TRACE}-{SPAN}-01");
    let unsampled = format!("00-{TRACE}-{SPAN}-00");
    let upper = format!("00-{}-{SPAN}-01", TRACE.to_uppercase());
    let too_many: Vec<String> = (0..33).map(|i| format!("k{i}=v")).collect();
    let thirty_two = too_many[..32].join(",");
    let too_many = too_many.join(",");
    let long_value = format!("k={}", "v".repeat(257));
    let huge = format!("k={}", " ".repeat(20_000));
    let tp = "traceparent";
    let ts = "tracestate";
    let cases: Vec<Case> = vec![
        ("valid, sampled", vec![(tp, valid.clone())], parent(TRACE, SPAN, true, None)),
        ("valid, not sampled", vec![(tp, unsampled.clone())], parent(TRACE, SPAN, false, None)),
        (
            "unknown flags are ignored",
            vec![(tp, format!("00-{TRACE}-{SPAN}-09"))],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "a header name in any case",
            vec![("TraceParent", valid.clone())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "spaces around the value",
            vec![(tp, format!(" {valid}\t"))],
            parent(TRACE, SPAN, true, None),
        ),
        ("version ff", vec![(tp, format!("ff-{TRACE}-{SPAN}-01"))], None),
        ("all-zero trace id", vec![(tp, format!("00-{}-{SPAN}-01", "0".repeat(32)))], None),
        ("all-zero parent id", vec![(tp, format!("00-{TRACE}-{}-01", "0".repeat(16)))], None),
        ("trace id too short", vec![(tp, format!("00-{}-{SPAN}-01", &TRACE[1..]))], None),
        ("trace id too long", vec![(tp, format!("00-{TRACE}a-{SPAN}-01"))], None),
        ("parent id too short", vec![(tp, format!("00-{TRACE}-{}-01", &SPAN[1..]))], None),
        ("flags too short", vec![(tp, format!("00-{TRACE}-{SPAN}-1"))], None),
        ("version too short", vec![(tp, format!("0-{TRACE}-{SPAN}-01"))], None),
        ("not hexadecimal", vec![(tp, format!("00-{}g-{SPAN}-01", &TRACE[1..]))], None),
        ("upper-case hexadecimal", vec![(tp, upper.clone())], None),
        ("upper-case version", vec![(tp, format!("0A-{TRACE}-{SPAN}-01"))], None),
        ("a missing dash", vec![(tp, format!("00-{TRACE}{SPAN}-01"))], None),
        ("another separator", vec![(tp, format!("00_{TRACE}_{SPAN}_01"))], None),
        ("version 00 with more after the flags", vec![(tp, format!("{valid}-extra"))], None),
        (
            "a higher version with more fields",
            vec![(tp, format!("cc-{TRACE}-{SPAN}-01-what-the-future-holds"))],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "a higher version as long as 00",
            vec![(tp, format!("01-{TRACE}-{SPAN}-00"))],
            parent(TRACE, SPAN, false, None),
        ),
        (
            "a higher version without a dash after the flags",
            vec![(tp, format!("cc-{TRACE}-{SPAN}-01x"))],
            None,
        ),
        ("empty", vec![(tp, "".into())], None),
        ("two traceparent headers", vec![(tp, valid.clone()), (tp, unsampled.clone())], None),
        ("two values in one header", vec![(tp, format!("{valid},{unsampled}"))], None),
        ("no traceparent", vec![(ts, "k=v".into())], None),
        (
            "tracestate passed on as it came",
            vec![(tp, valid.clone()), (ts, "congo=t61rcWkgMzE, rojo=00f067aa0ba902b7".into())],
            parent(TRACE, SPAN, true, Some("congo=t61rcWkgMzE, rojo=00f067aa0ba902b7")),
        ),
        (
            "several tracestate headers are one list",
            vec![(ts, "a=1".into()), (tp, valid.clone()), (ts, "b=2,  tenant@sys=x".into())],
            parent(TRACE, SPAN, true, Some("a=1,b=2,  tenant@sys=x")),
        ),
        (
            "an invalid traceparent drops the tracestate",
            vec![(tp, upper.clone()), (ts, "a=1".into())],
            None,
        ),
        (
            "32 entries",
            vec![(tp, valid.clone()), (ts, thirty_two.clone())],
            parent(TRACE, SPAN, true, Some(&thirty_two)),
        ),
        (
            "33 entries",
            vec![(tp, valid.clone()), (ts, too_many.clone())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "oversized",
            vec![(tp, valid.clone()), (ts, huge.clone())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "a value too long",
            vec![(tp, valid.clone()), (ts, long_value.clone())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "an upper-case key",
            vec![(tp, valid.clone()), (ts, "Key=v".into())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "a key twice",
            vec![(tp, valid.clone()), (ts, "k=1,k=2".into())],
            parent(TRACE, SPAN, true, None),
        ),
        (
            "an entry without =",
            vec![(tp, valid.clone()), (ts, "a=1,b".into())],
            parent(TRACE, SPAN, true, None),
        ),
        ("blank", vec![(tp, valid.clone()), (ts, " ".into())], parent(TRACE, SPAN, true, None)),
    ];
    for (case, headers, expected) in cases {
        assert_eq!(read(&headers), expected, "{case}");
    }
}

#[test]
fn header_maps_of_every_kind_are_read_and_written() {
    let valid = format!("00-{TRACE}-{SPAN}-01");
    let map: HashMap<String, String> = [("Traceparent".to_string(), valid.clone())].into();
    assert!(!extract(&map).is_none());
    let twice: HashMap<&str, &str> =
        [("traceparent", valid.as_str()), ("TRACEPARENT", &valid)].into();
    assert!(extract(&twice).is_none(), "two values, whatever the case of their names");
    let pairs = vec![("traceparent".to_string(), valid.clone())];
    assert!(!extract(&pairs).is_none() && !extract(pairs.as_slice()).is_none());

    let remote = extract(&[("traceparent", valid.as_str()), ("tracestate", "k=v")]);
    let captured = crate::testing::capture(|| {
        let span = crate::info_span!(parent: &remote, "server");
        let mut written: HashMap<String, String> = [("TraceParent".into(), "old".into())].into();
        let mut listed = vec![("tracestate".to_string(), "old".to_string())];
        inject_from(&span, &mut written);
        span.in_scope(|| inject(&mut listed));
        assert_eq!(written.len(), 2, "the old value is replaced: {written:?}");
        let id = span.context().unwrap().span_id();
        let expected = format!("00-{TRACE}-{id}-01");
        assert_eq!(written["traceparent"], expected);
        assert_eq!(written["tracestate"], "k=v");
        listed.sort();
        assert_eq!(listed, [("traceparent".into(), expected), ("tracestate".into(), "k=v".into())]);
        let mut outside = Vec::new();
        inject(&mut outside);
        assert!(outside.is_empty(), "nothing outside every span");
    });
    assert!(captured.span("server").explicit_parent);
}

#[cfg(feature = "http")]
#[test]
fn http_header_maps_are_carriers() {
    let mut headers = http::HeaderMap::new();
    headers.insert("traceparent", format!("00-{TRACE}-{SPAN}-00").parse().unwrap());
    headers.append("tracestate", "a=1".parse().unwrap());
    headers.append("tracestate", "b=2".parse().unwrap());
    let remote = extract(&headers);
    assert_eq!(remote.trace_state(), Some("a=1,b=2"));
    headers.append("traceparent", http::HeaderValue::from_bytes(b"\xff").unwrap());
    assert!(extract(&headers).is_none(), "a second value that is not text still counts");

    let captured = crate::testing::capture(|| {
        let span = crate::info_span!(parent: remote, "server");
        let mut out = http::HeaderMap::new();
        inject_from(&span, &mut out);
        let id = span.context().unwrap().span_id();
        assert_eq!(out["traceparent"], format!("00-{TRACE}-{id}-00"));
        assert_eq!(out["tracestate"], "a=1,b=2");
    });
    assert!(!captured.span("server").context.is_sampled());
}
