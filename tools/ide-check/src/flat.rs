//! The server's flat tree (six arrays of numbers, breadth-first groups) to and from token
//! trees. Spans are numbers here; the caller maps them.

use std::collections::HashMap;

use serde_json::{json, Value};

use crate::tree::{Delimiter, Span, Tree};

const NONE: u32 = u32::MAX;

/// A flat tree being written, with the span numbers chosen by `span_number`.
pub fn encode(trees: &[Tree], span_number: &mut dyn FnMut(Span) -> u32, root: u32) -> Value {
    let mut subtree: Vec<u32> = vec![root, root, 0, 0, 0];
    let mut token_tree = Vec::new();
    let (mut literal, mut punct, mut ident) = (Vec::new(), Vec::new(), Vec::new());
    let mut text: Vec<String> = Vec::new();
    let mut texts: HashMap<String, u32> = HashMap::new();
    let mut intern = |s: &str| -> u32 {
        *texts.entry(s.to_string()).or_insert_with(|| {
            text.push(s.to_string());
            (text.len() - 1) as u32
        })
    };
    // Groups are numbered breadth-first: each one's children are written when its turn comes.
    let mut queue: Vec<&[Tree]> = vec![trees];
    let mut next = 0;
    while next < queue.len() {
        let children = queue[next];
        let first = token_tree.len() as u32;
        for tree in children {
            match tree {
                Tree::Group { delimiter, open, close, trees } => {
                    let id = queue.len() as u32;
                    queue.push(trees);
                    let kind = match delimiter {
                        Delimiter::None => 0,
                        Delimiter::Parenthesis => 1,
                        Delimiter::Brace => 2,
                        Delimiter::Bracket => 3,
                    };
                    subtree.extend([span_number(*open), span_number(*close), kind, 0, 0]);
                    token_tree.push(id << 2);
                }
                Tree::Literal { text, span } => {
                    let (kind, body, suffix) = split_literal(text);
                    let suffix = if suffix.is_empty() { NONE } else { intern(suffix) };
                    literal.extend([span_number(*span), intern(body), kind, suffix]);
                    token_tree.push(((literal.len() / 4 - 1) as u32) << 2 | 1);
                }
                Tree::Punct { ch, joint, span } => {
                    punct.extend([span_number(*span), *ch as u32, *joint as u32]);
                    token_tree.push(((punct.len() / 3 - 1) as u32) << 2 | 2);
                }
                Tree::Ident { name, raw, span } => {
                    ident.extend([span_number(*span), intern(name), *raw as u32]);
                    token_tree.push(((ident.len() / 3 - 1) as u32) << 2 | 3);
                }
            }
        }
        subtree[next * 5 + 3] = first;
        subtree[next * 5 + 4] = token_tree.len() as u32;
        next += 1;
    }
    json!({
        "subtree": subtree, "token_tree": token_tree, "literal": literal,
        "punct": punct, "ident": ident, "text": text,
    })
}

/// Reads a flat tree back; `span_of` turns a span number into a span.
pub fn decode(
    flat: &Value,
    span_of: &dyn Fn(u32) -> Result<Span, String>,
) -> Result<Vec<Tree>, String> {
    let numbers = |name: &str| -> Result<Vec<u32>, String> {
        flat[name]
            .as_array()
            .ok_or(format!("no array `{name}` in the answer"))?
            .iter()
            .map(|v| v.as_u64().map(|n| n as u32).ok_or(format!("a non-number in `{name}`")))
            .collect()
    };
    let flat = Flat {
        subtree: numbers("subtree")?,
        token_tree: numbers("token_tree")?,
        literal: numbers("literal")?,
        punct: numbers("punct")?,
        ident: numbers("ident")?,
        text: flat["text"]
            .as_array()
            .ok_or("no array `text` in the answer")?
            .iter()
            .map(|v| v.as_str().map(str::to_string).ok_or("a non-string in `text`".to_string()))
            .collect::<Result<_, _>>()?,
    };
    flat.children(0, span_of, 0)
}

struct Flat {
    subtree: Vec<u32>,
    token_tree: Vec<u32>,
    literal: Vec<u32>,
    punct: Vec<u32>,
    ident: Vec<u32>,
    text: Vec<String>,
}

impl Flat {
    fn get(array: &[u32], at: usize) -> Result<u32, String> {
        array.get(at).copied().ok_or(format!("index {at} out of range in the answer"))
    }

    fn text(&self, at: u32) -> Result<&str, String> {
        self.text.get(at as usize).map(String::as_str).ok_or(format!("text {at} out of range"))
    }

    fn children(
        &self,
        group: usize,
        span_of: &dyn Fn(u32) -> Result<Span, String>,
        depth: usize,
    ) -> Result<Vec<Tree>, String> {
        if depth > 10_000 {
            return Err("the answer nests too deep".into());
        }
        let first = Self::get(&self.subtree, group * 5 + 3)? as usize;
        let last = Self::get(&self.subtree, group * 5 + 4)? as usize;
        let mut out = Vec::new();
        for at in first..last {
            let entry = Self::get(&self.token_tree, at)?;
            let (index, tag) = ((entry >> 2) as usize, entry & 3);
            out.push(match tag {
                0 => {
                    let s = |k| Self::get(&self.subtree, index * 5 + k);
                    let delimiter = match s(2)? {
                        0 => Delimiter::None,
                        1 => Delimiter::Parenthesis,
                        2 => Delimiter::Brace,
                        3 => Delimiter::Bracket,
                        k => return Err(format!("unknown group kind {k}")),
                    };
                    Tree::Group {
                        delimiter,
                        open: span_of(s(0)?)?,
                        close: span_of(s(1)?)?,
                        trees: self.children(index, span_of, depth + 1)?,
                    }
                }
                1 => {
                    let l = |k| Self::get(&self.literal, index * 4 + k);
                    let suffix = match l(3)? {
                        NONE => "",
                        s => self.text(s)?,
                    };
                    let text = join_literal(l(2)?, self.text(l(1)?)?, suffix)?;
                    Tree::Literal { text, span: span_of(l(0)?)? }
                }
                2 => {
                    let p = |k| Self::get(&self.punct, index * 3 + k);
                    let ch = char::from_u32(p(1)?).ok_or("a punct that is no character")?;
                    Tree::Punct { ch, joint: p(2)? == 1, span: span_of(p(0)?)? }
                }
                _ => {
                    let i = |k| Self::get(&self.ident, index * 3 + k);
                    Tree::Ident {
                        name: self.text(i(1)?)?.to_string(),
                        raw: i(2)? == 1,
                        span: span_of(i(0)?)?,
                    }
                }
            });
        }
        Ok(out)
    }
}

/// A literal as written, split as the flat tree keeps it: kind (with the raw string's `#`
/// count above bit 8), the text without quotes or prefix, and the suffix.
fn split_literal(text: &str) -> (u32, &str, &str) {
    let prefixes: [(&str, u32); 6] =
        [("br", 8), ("cr", 10), ("r", 6), ("b'", 1), ("b\"", 7), ("c\"", 9)];
    for (prefix, kind) in prefixes {
        let Some(rest) = text.strip_prefix(prefix) else { continue };
        if kind == 6 || kind == 8 || kind == 10 {
            let hashes = rest.len() - rest.trim_start_matches('#').len();
            let rest = &rest[hashes..];
            if !rest.starts_with('"') {
                continue;
            }
            let end = rest.rfind('"').unwrap_or(0);
            let body = &rest[1..end.max(1)];
            let suffix = &rest[end + 1 + hashes..];
            return (kind | (hashes as u32) << 8, body, suffix);
        }
        let quote = prefix.as_bytes()[1] as char;
        let end = text.rfind(quote).unwrap_or(0);
        return (kind, &text[2..end.max(2)], &text[end + 1..]);
    }
    if let Some(quote) = text.chars().next().filter(|c| *c == '"' || *c == '\'') {
        let end = text.rfind(quote).unwrap_or(0);
        return (if quote == '"' { 5 } else { 2 }, &text[1..end.max(1)], &text[end + 1..]);
    }
    // A number: its digits (hexadecimal ones after `0x`), then a fraction or exponent makes
    // it a float, and what is left is the suffix.
    let bytes = text.as_bytes();
    let hex = text.starts_with("0x") || text.starts_with("0X");
    let mut i = if hex || text.starts_with("0o") || text.starts_with("0b") { 2 } else { 0 };
    let digit = |b: u8| b == b'_' || if hex { b.is_ascii_hexdigit() } else { b.is_ascii_digit() };
    while i < bytes.len() && digit(bytes[i]) {
        i += 1;
    }
    let mut kind = 3;
    if !hex && i + 1 < bytes.len() && bytes[i] == b'.' && bytes[i + 1].is_ascii_digit() {
        kind = 4;
        i += 1;
        while i < bytes.len() && (bytes[i].is_ascii_digit() || bytes[i] == b'_') {
            i += 1;
        }
    }
    if !hex && i < bytes.len() && (bytes[i] == b'e' || bytes[i] == b'E') {
        kind = 4;
        i += 1;
        if i < bytes.len() && (bytes[i] == b'+' || bytes[i] == b'-') {
            i += 1;
        }
        while i < bytes.len() && (bytes[i].is_ascii_digit() || bytes[i] == b'_') {
            i += 1;
        }
    }
    (kind, &text[..i], &text[i..])
}

fn join_literal(kind: u32, body: &str, suffix: &str) -> Result<String, String> {
    let hashes = "#".repeat((kind >> 8) as usize);
    Ok(match kind & 0xff {
        0 | 3 | 4 => format!("{body}{suffix}"),
        1 => format!("b'{body}'{suffix}"),
        2 => format!("'{body}'{suffix}"),
        5 => format!("\"{body}\"{suffix}"),
        6 => format!("r{hashes}\"{body}\"{hashes}{suffix}"),
        7 => format!("b\"{body}\"{suffix}"),
        8 => format!("br{hashes}\"{body}\"{hashes}{suffix}"),
        9 => format!("c\"{body}\"{suffix}"),
        10 => format!("cr{hashes}\"{body}\"{hashes}{suffix}"),
        k => return Err(format!("unknown literal kind {k}")),
    })
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn literals_split_and_join_back() {
        for text in [
            "1",
            "1u32",
            "0xffu8",
            "1.5f64",
            "1e3",
            "2.0",
            "\"a\\\"b\"",
            "r#\"x\"#",
            "b'a'",
            "'c'",
            "b\"by\"",
            "br\"r\"",
            "c\"s\"",
        ] {
            let (kind, body, suffix) = split_literal(text);
            assert_eq!(join_literal(kind, body, suffix).unwrap(), text, "{text}: kind {kind}");
        }
        assert_eq!(split_literal("1.5f64"), (4, "1.5", "f64"));
        assert_eq!(split_literal("0x1f32"), (3, "0x1f32", ""));
        assert_eq!(split_literal("r##\"a\"##"), (6 | 2 << 8, "a", ""));
    }
}
