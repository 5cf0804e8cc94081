use std::collections::HashMap;

use super::*;

/// The members read, as the tests write them: key, value, properties.
type Expected = Vec<(String, String, String)>;

fn read(headers: &[&str]) -> Expected {
    let headers: Vec<(&str, &str)> = headers.iter().map(|value| ("baggage", *value)).collect();
    let baggage = extract(headers.as_slice());
    let member = |m: &Member| (m.key().into(), m.value().into(), m.properties().into());
    baggage.iter().map(member).collect()
}

fn with_properties(members: &[(&str, &str, &str)]) -> Expected {
    members
        .iter()
        .map(|&(key, value, properties)| (key.into(), value.into(), properties.into()))
        .collect()
}

fn members(pairs: &[(&str, &str)]) -> Expected {
    with_properties(&pairs.iter().map(|&(key, value)| (key, value, "")).collect::<Vec<_>>())
}

#[test]
fn baggage_headers_are_read_as_w3c_baggage_says() {
    let many: Vec<String> = (0..181).map(|i| format!("k{i}=v")).collect();
    let first_180: Expected = (0..180).map(|i| (format!("k{i}"), "v".into(), "".into())).collect();
    // `a=` and 8,188 bytes of value: 8,192 bytes in all.
    let full = format!("a={}", "x".repeat(8190));
    let one_byte_over = format!("b=1,{}", &full[..8189]);
    let (all_180, all_181, first_179) =
        (many[..180].join(","), many.join(","), many[..179].join(","));
    let cases: Vec<(&str, Vec<&str>, Expected)> = vec![
        ("one member", vec!["userId=alice"], members(&[("userId", "alice")])),
        (
            "members in order, spaces and tabs around them",
            vec![" a = 1 ,\tb=2\t, c=3"],
            members(&[("a", "1"), ("b", "2"), ("c", "3")]),
        ),
        (
            "several headers are one list",
            vec!["a=1", "b=2,c=3"],
            members(&[("a", "1"), ("b", "2"), ("c", "3")]),
        ),
        (
            "values percent-decoded, either case of hex",
            vec!["a=Zo%C3%AB%20%26%20co,b=%c3%ab,c=%25"],
            members(&[("a", "Zoë & co"), ("b", "ë"), ("c", "%")]),
        ),
        ("bytes that are not UTF-8", vec!["a=%FF%C3"], members(&[("a", "\u{fffd}\u{fffd}")])),
        (
            "a % that encodes nothing",
            vec!["a=100%,b=%4,c=%zz"],
            members(&[("a", "100%"), ("b", "%4"), ("c", "%zz")]),
        ),
        ("an empty value", vec!["a=,b= "], members(&[("a", ""), ("b", "")])),
        ("= in a value", vec!["a=x=y"], members(&[("a", "x=y")])),
        (
            "token characters in a key",
            vec!["!#$%&'*+-.^_`|~09Az=1"],
            members(&[("!#$%&'*+-.^_`|~09Az", "1")]),
        ),
        ("keys told apart by case", vec!["k=1,K=2"], members(&[("k", "1"), ("K", "2")])),
        (
            "a key again replaces its value",
            vec!["k=1,j=2", "k=3"],
            members(&[("k", "3"), ("j", "2")]),
        ),
        (
            "properties kept as they came",
            vec!["a=1;ttl=60;private, b = 2 ; p = xy;q "],
            with_properties(&[("a", "1", "ttl=60;private"), ("b", "2", "p = xy;q")]),
        ),
        ("blank members are skipped", vec![", ,a=1,,", ""], members(&[("a", "1")])),
        ("no equals sign", vec!["a,b=2"], members(&[("b", "2")])),
        ("no key", vec!["=1,b=2"], members(&[("b", "2")])),
        ("a space in a key", vec!["a b=1,c=2"], members(&[("c", "2")])),
        ("a key not a token", vec!["k(=1,ké=1,k\"=1,c=2"], members(&[("c", "2")])),
        ("a space in a value", vec!["a=x y,c=2"], members(&[("c", "2")])),
        ("a quote or backslash in a value", vec!["a=\"x\",b=x\\y,c=2"], members(&[("c", "2")])),
        ("a value not ASCII", vec!["a=ë,c=2"], members(&[("c", "2")])),
        ("an empty property", vec!["a=1;,b=2;;p,c=3"], members(&[("c", "3")])),
        ("a property without a key", vec!["a=1;=x,c=2"], members(&[("c", "2")])),
        ("a property's value with a space", vec!["a=1;p=x y z,c=2"], members(&[("c", "2")])),
        ("180 members", vec![&all_180], first_180.clone()),
        ("the 181st member is dropped, not the list", vec![&all_181], first_180.clone()),
        ("the limit counts every header", vec![&first_179, "k179=v,k180=v"], first_180),
        ("8,192 bytes", vec![&full], members(&[("a", &full[2..])])),
        ("what passes 8,192 bytes is dropped", vec![&one_byte_over], members(&[("b", "1")])),
        ("the byte limit counts every header", vec!["b=1", &full], members(&[("b", "1")])),
        ("no header", vec![], vec![]),
    ];
    for (case, headers, expected) in cases {
        assert_eq!(read(&headers), expected, "{case}");
    }
}

#[test]
fn baggage_is_written_percent_encoded_with_its_properties_and_within_the_limits() {
    let mut baggage = extract(&[("Baggage", "a=1;ttl=60, b=x")]);
    assert_eq!(baggage.insert("b", "Zoë & 100%"), Ok(Some("x".into())));
    assert_eq!(baggage.insert("c", ",;\"\\\n"), Ok(None));
    assert_eq!(baggage.insert("bad key", "v"), Err(InvalidKey("bad key".into())));
    assert_eq!(baggage.member("a").map(Member::properties), Some("ttl=60"));

    let mut headers: HashMap<String, String> = [("BAGGAGE".into(), "old=1".into())].into();
    baggage.inject(&mut headers);
    let written = "a=1;ttl=60,b=Zo%C3%AB%20&%20100%25,c=%2C%3B%22%5C%0A";
    assert_eq!(headers, [("baggage".to_string(), written.to_string())].into());
    assert_eq!(extract(&headers), baggage, "what is written reads back the same");

    // Every byte value and more, through a header and back.
    let mut awkward = Baggage::new();
    let text: String = (0..=255u8).map(char::from).chain("🦀 é".chars()).collect();
    awkward.insert("text", text.clone()).unwrap();
    let mut pairs = Vec::new();
    awkward.inject(&mut pairs);
    assert!(pairs[0].1.bytes().all(|c| c.is_ascii_graphic()), "{pairs:?}");
    assert_eq!(extract(&pairs).get("text"), Some(text.as_str()));

    assert_eq!(baggage.remove("a"), Some("1".into()));
    assert_eq!(baggage.iter().map(Member::key).collect::<Vec<_>>(), ["b", "c"]);
    let mut untouched = vec![("baggage".to_string(), "kept=1".to_string())];
    Baggage::new().inject(&mut untouched);
    assert_eq!(untouched.len(), 1, "empty baggage writes nothing");

    let mut many = Baggage::new();
    many.insert("huge", "x".repeat(MAX_BYTES)).unwrap();
    for i in 0..200 {
        many.insert(format!("k{i}"), "v").unwrap();
    }
    let written = many.to_string();
    let keys: Vec<&str> = written.split(',').map(|m| m.split_once('=').unwrap().0).collect();
    let expected: Vec<String> = (0..MAX_MEMBERS).map(|i| format!("k{i}")).collect();
    assert_eq!(keys, expected, "the member too long is left out, then those past 180");
    assert_eq!(many.len(), 201, "kept, though not written");
}

#[cfg(feature = "http")]
#[test]
fn http_header_maps_carry_baggage() {
    let mut headers = http::HeaderMap::new();
    headers.append("baggage", "a=1".parse().unwrap());
    headers.append("baggage", http::HeaderValue::from_bytes(b"b=\xff,c=3").unwrap());
    let baggage = extract(&headers);
    assert_eq!(baggage.iter().map(Member::key).collect::<Vec<_>>(), ["a", "c"]);
    let mut out = http::HeaderMap::new();
    baggage.inject(&mut out);
    assert_eq!(out["baggage"], "a=1,c=3");
}
