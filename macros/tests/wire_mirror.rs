//! The buffer format's numbers are named twice: in the `wire` block of the core's
//! `core/src/host/codec.h` and in `vesk_macros_codec::wire`. This test reads the header
//! (which this package holds) and fails on any name or value the two do not share.

use std::collections::BTreeMap;

/// `kInputGroupBytes` as `INPUT_GROUP_BYTES`, `Group` as `GROUP`, `Tag` as `tag`.
fn screaming(camel: &str) -> String {
    let mut out = String::new();
    for (i, c) in camel.char_indices() {
        if c.is_ascii_uppercase() && i > 0 {
            out.push('_');
        }
        out.push(c.to_ascii_uppercase());
    }
    out
}

fn number(text: &str) -> u64 {
    let text = text.trim();
    let parsed = match text.strip_prefix("0x") {
        Some(hex) => u64::from_str_radix(hex, 16),
        None => text.parse(),
    };
    parsed.unwrap_or_else(|_| panic!("`{text}` in codec.h's wire block is no plain number"))
}

/// The names and values of the `wire` block of codec.h, in this module's spelling.
fn cpp_names(header: &str) -> BTreeMap<String, u64> {
    let start = header.find("namespace wire {").expect("codec.h has a `namespace wire` block");
    let end = header[start..].find("}  // namespace wire").expect("the wire block ends") + start;
    let mut names = BTreeMap::new();
    let mut module: Option<String> = None;
    for line in header[start..end].lines() {
        let code = line.split("//").next().unwrap_or("").trim();
        if let Some(rest) = code.strip_prefix("enum class ") {
            let name = rest.split([' ', ':']).next().unwrap_or("");
            module = Some(screaming(name).to_lowercase());
        } else if code.starts_with('}') {
            module = None;
        } else if let Some(rest) = code.strip_prefix("inline constexpr ") {
            let (declared, value) = rest.split_once('=').expect("a constant with a value");
            let name = declared.split_whitespace().last().expect("a constant's name");
            let name = name.strip_prefix('k').expect("constants are named kName");
            names.insert(screaming(name), number(value.trim_end_matches(';')));
        } else if let Some(module) = &module {
            if let Some((name, value)) = code.trim_end_matches(',').split_once('=') {
                names.insert(format!("{module}::{}", screaming(name.trim())), number(value));
            }
        }
    }
    names
}

#[test]
fn the_mirror_agrees_with_codec_h() {
    let path = concat!(env!("CARGO_MANIFEST_DIR"), "/core/src/host/codec.h");
    let header = std::fs::read_to_string(path).unwrap_or_else(|e| panic!("{path}: {e}"));
    let cpp = cpp_names(&header);
    let rust: BTreeMap<String, u64> = vesk_macros_codec::wire::ALL
        .iter()
        .map(|&(name, value)| (name.to_string(), value))
        .collect();
    assert!(cpp.len() > 20, "read too few names from codec.h: {cpp:?}");
    let mut problems = Vec::new();
    for (name, value) in &cpp {
        match rust.get(name) {
            None => problems.push(format!("{name} = {value} is in codec.h only")),
            Some(v) if v != value => problems.push(format!("{name}: {value} in codec.h, {v} here")),
            Some(_) => {}
        }
    }
    for name in rust.keys().filter(|name| !cpp.contains_key(*name)) {
        problems.push(format!("{name} is here only"));
    }
    assert!(problems.is_empty(), "codec.h and wire.rs disagree:\n{}", problems.join("\n"));
}
