//! Token trees as both hosts hand them over, read from the recorder's files.

/// A span as rustc shows it: syntax context and byte range in the cases' file.
#[derive(Clone, Copy, PartialEq, Eq, Hash, Debug)]
pub struct Span {
    pub ctxt: u32,
    pub lo: u32,
    pub hi: u32,
}

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Delimiter {
    Parenthesis,
    Brace,
    Bracket,
    None,
}

impl Delimiter {
    pub fn chars(self) -> (char, char) {
        match self {
            Delimiter::Parenthesis => ('(', ')'),
            Delimiter::Brace => ('{', '}'),
            Delimiter::Bracket => ('[', ']'),
            Delimiter::None => ('\u{2039}', '\u{203a}'),
        }
    }
}

#[derive(Clone, Debug)]
pub enum Tree {
    Ident {
        name: String,
        raw: bool,
        span: Span,
    },
    Punct {
        ch: char,
        joint: bool,
        span: Span,
    },
    /// `text` as the literal is written in source (`"a"`, `1u8`, `r#"b"#`).
    Literal {
        text: String,
        span: Span,
    },
    Group {
        delimiter: Delimiter,
        open: Span,
        close: Span,
        trees: Vec<Tree>,
    },
}

impl Tree {
    pub fn span(&self) -> Span {
        match self {
            Tree::Ident { span, .. } | Tree::Punct { span, .. } | Tree::Literal { span, .. } => {
                *span
            }
            Tree::Group { open, .. } => *open,
        }
    }

    pub fn is_punct(&self, c: char) -> bool {
        matches!(self, Tree::Punct { ch, .. } if *ch == c)
    }

    pub fn is_ident(&self, text: &str) -> bool {
        matches!(self, Tree::Ident { name, .. } if name == text)
    }
}

/// Every span of `trees` (delimiters included), in pre-order.
pub fn spans(trees: &[Tree], out: &mut Vec<Span>) {
    for tree in trees {
        match tree {
            Tree::Group { open, close, trees, .. } => {
                out.push(*open);
                spans(trees, out);
                out.push(*close);
            }
            other => out.push(other.span()),
        }
    }
}

/// Reads the recorder's lines (see `vesk-ide-recorder`) into the streams it wrote, one per
/// invocation of the attribute.
pub fn parse_recording(text: &str) -> Result<Vec<Tree>, String> {
    let mut stack: Vec<(Delimiter, Span, Span, Vec<Tree>)> = Vec::new();
    let mut top = Vec::new();
    for line in text.lines() {
        let bad = || format!("a recorded line I cannot read: {line:?}");
        let mut words = line.splitn(2, ' ');
        let kind = words.next().unwrap_or("");
        let rest = words.next().unwrap_or("");
        if kind == "E" {
            let (delimiter, open, close, trees) = stack.pop().ok_or_else(bad)?;
            let tree = Tree::Group { delimiter, open, close, trees };
            match stack.last_mut() {
                Some(parent) => parent.3.push(tree),
                None => top.push(tree),
            }
            continue;
        }
        let tree = match kind {
            "G" => {
                let w: Vec<&str> = rest.split(' ').collect();
                if w.len() != 7 {
                    return Err(bad());
                }
                let delimiter = match w[0] {
                    "paren" => Delimiter::Parenthesis,
                    "brace" => Delimiter::Brace,
                    "bracket" => Delimiter::Bracket,
                    "none" => Delimiter::None,
                    _ => return Err(bad()),
                };
                let open = span(&w[1..4]).ok_or_else(bad)?;
                let close = span(&w[4..7]).ok_or_else(bad)?;
                stack.push((delimiter, open, close, Vec::new()));
                continue;
            }
            "I" | "P" | "L" => {
                let w: Vec<&str> = rest.splitn(if kind == "L" { 4 } else { 5 }, ' ').collect();
                let s = span(w.get(0..3).ok_or_else(bad)?).ok_or_else(bad)?;
                match kind {
                    "I" => Tree::Ident {
                        raw: *w.get(3).ok_or_else(bad)? == "1",
                        name: w.get(4).ok_or_else(bad)?.to_string(),
                        span: s,
                    },
                    "P" => Tree::Punct {
                        joint: *w.get(3).ok_or_else(bad)? == "1",
                        ch: w.get(4).and_then(|c| c.chars().next()).ok_or_else(bad)?,
                        span: s,
                    },
                    _ => Tree::Literal { text: unescape_line(w.get(3).ok_or_else(bad)?), span: s },
                }
            }
            _ => return Err(bad()),
        };
        match stack.last_mut() {
            Some(parent) => parent.3.push(tree),
            None => top.push(tree),
        }
    }
    if !stack.is_empty() {
        return Err("a recording ends inside a group".into());
    }
    Ok(top)
}

fn span(w: &[&str]) -> Option<Span> {
    Some(Span { ctxt: w[0].parse().ok()?, lo: w[1].parse().ok()?, hi: w[2].parse().ok()? })
}

fn unescape_line(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        if c == '\\' {
            match chars.next() {
                Some('n') => out.push('\n'),
                Some(other) => out.push(other),
                None => out.push('\\'),
            }
        } else {
            out.push(c);
        }
    }
    out
}
