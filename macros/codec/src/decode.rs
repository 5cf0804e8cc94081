//! The core's answer turned into the compiler's tokens.
//!
//! Every entry is checked before it reaches a `proc_macro` constructor that would panic on
//! it, so a malformed answer becomes an error message, never a panic.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::bytes::Reader;
use crate::encode::Tables;

const SHORT: &str = "buffer ends inside a token";

/// The fewest bytes an entry of the answer takes (a reference).
const MIN_ENTRY: usize = 5;

pub(crate) enum Answer {
    Tokens(TokenStream),
    Failure(String),
}

fn text(bytes: &[u8]) -> Result<&str, String> {
    std::str::from_utf8(bytes).map_err(|_| "text is not UTF-8".to_string())
}

/// The span with number `id` (see the crate's documentation), found through its tree.
fn span_of(trees: &[TokenTree], call_site: Span, id: u32) -> Result<Span, String> {
    if id == 0 {
        return Ok(call_site);
    }
    let n = ((id - 1) / 3) as usize;
    let part = (id - 1) % 3;
    if n < trees.len() {
        match (&trees[n], part) {
            (tree, 0) => return Ok(tree.span()),
            (TokenTree::Group(g), 1) => return Ok(g.span_open()),
            (TokenTree::Group(g), 2) => return Ok(g.span_close()),
            _ => {}
        }
    }
    Err(format!("span id {id} out of range"))
}

/// Byte classes: 1 may continue an identifier (ASCII letters, digits, `_`, and any byte of a
/// non-ASCII character, which the core only copies from the user's own identifiers), 2 is
/// a character that `Punct::new` takes.
const CLASS: [u8; 256] = classes();

const fn classes() -> [u8; 256] {
    let mut t = [0; 256];
    let mut b = 0;
    while b < 256 {
        let c = b as u8;
        if c == b'_' || c.is_ascii_alphanumeric() || c >= 0x80 {
            t[b] = 1;
        }
        b += 1;
    }
    let punct = b"=<>!~+-*/%^&|@.,;:#$?'";
    let mut i = 0;
    while i < punct.len() {
        t[punct[i] as usize] = 2;
        i += 1;
    }
    t
}

/// The keywords that `Ident::new_raw` refuses.
const NOT_RAW: [&str; 5] = ["_", "self", "super", "crate", "Self"];

/// Checks what `Ident::new` would otherwise panic on.
fn valid_ident(text: &[u8], raw: bool) -> bool {
    if text.is_empty() || text[0].is_ascii_digit() {
        return false;
    }
    let mut i = 0;
    while i < text.len() {
        if CLASS[text[i] as usize] != 1 {
            return false;
        }
        i += 1;
    }
    if raw {
        let mut k = 0;
        while k < NOT_RAW.len() {
            if NOT_RAW[k].as_bytes() == text {
                return false;
            }
            k += 1;
        }
    }
    true
}

/// A stream being rebuilt: its trees so far, and before them the pieces that came whole
/// (text read by the compiler's lexer, an input group's contents).
struct Frame {
    delimiter: Delimiter,
    span: Span,
    remaining: u32,
    trees: Vec<TokenTree>,
    pieces: Vec<TokenStream>,
}

impl Frame {
    /// A frame for `count` entries, its room bounded by what the rest of the buffer holds.
    fn new(delimiter: Delimiter, span: Span, count: u32, left: usize) -> Frame {
        let room = (count as usize).min(left / MIN_ENTRY);
        Frame { delimiter, span, remaining: count, trees: Vec::with_capacity(room), pieces: Vec::new() }
    }

    fn piece(&mut self, stream: TokenStream) {
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.pieces.push(trees.into_iter().collect());
        }
        self.pieces.push(stream);
    }

    fn into_stream(mut self) -> TokenStream {
        if self.pieces.is_empty() {
            return self.trees.into_iter().collect();
        }
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.pieces.push(trees.into_iter().collect());
        }
        if self.pieces.len() == 1 {
            return self.pieces.pop().expect("one piece");
        }
        self.pieces.into_iter().collect()
    }
}

pub(crate) fn decode(data: &[u8], tables: &Tables) -> Result<Answer, String> {
    let trees = &tables.trees[..];
    let mut r = Reader::new(data);
    match r.u8() {
        0 => {}
        1 => {
            let message = r.bytes();
            if r.short {
                return Err("buffer ends inside the failure message".into());
            }
            return Ok(Answer::Failure(text(message)?.to_string()));
        }
        other => return Err(format!("unknown status {other}")),
    }
    let call_site = Span::call_site();
    let count = r.u32();
    let mut stack = vec![Frame::new(Delimiter::None, call_site, count, r.left())];
    loop {
        if r.short {
            return Err(SHORT.into());
        }
        let top = stack.last_mut().expect("the outermost frame is never popped here");
        if top.remaining == 0 {
            let done = stack.pop().expect("checked above");
            let (delimiter, span) = (done.delimiter, done.span);
            let stream = done.into_stream();
            match stack.last_mut() {
                None => {
                    if !r.at_end() {
                        return Err("trailing bytes after the token stream".into());
                    }
                    return Ok(Answer::Tokens(stream));
                }
                Some(parent) => {
                    let mut g = Group::new(delimiter, stream);
                    g.set_span(span);
                    parent.trees.push(TokenTree::Group(g));
                }
            }
            continue;
        }
        top.remaining -= 1;
        let tree = match r.u8() {
            0 => {
                let delimiter = match r.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => return Err(format!("unknown delimiter {d}")),
                };
                let span = span_of(trees, call_site, r.u32())?;
                let count = r.u32();
                stack.push(Frame::new(delimiter, span, count, r.left()));
                continue;
            }
            1 => {
                let span = span_of(trees, call_site, r.u32())?;
                let raw = r.u8() != 0;
                let bytes = r.bytes();
                if r.short {
                    return Err(SHORT.into());
                }
                if !valid_ident(bytes, raw) {
                    return Err(format!("invalid identifier `{}`", String::from_utf8_lossy(bytes)));
                }
                let name = text(bytes)?;
                TokenTree::Ident(if raw { Ident::new_raw(name, span) } else { Ident::new(name, span) })
            }
            2 => {
                let span = span_of(trees, call_site, r.u32())?;
                let ch = r.u8();
                let spacing = r.u8();
                if r.short {
                    return Err(SHORT.into());
                }
                if CLASS[ch as usize] != 2 {
                    return Err(format!("invalid punctuation character {:?}", ch as char));
                }
                let spacing = match spacing {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    s => return Err(format!("unknown spacing {s}")),
                };
                let mut p = Punct::new(ch as char, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            3 => {
                let span = span_of(trees, call_site, r.u32())?;
                let bytes = r.bytes();
                if r.short {
                    return Err(SHORT.into());
                }
                let source = text(bytes)?;
                let mut lit: Literal =
                    source.parse().map_err(|_| format!("invalid literal `{source}`"))?;
                lit.set_span(span);
                TokenTree::Literal(lit)
            }
            4 => {
                let origin = r.u32() as usize;
                if r.short {
                    return Err(SHORT.into());
                }
                if origin >= trees.len() {
                    return Err(format!("reference to input tree {origin}, which does not exist"));
                }
                trees[origin].clone()
            }
            5 => {
                // New trees at the call site as source text: the compiler's lexer reads
                // them in one call and gives its tokens the call site's span.
                let bytes = r.bytes();
                if r.short {
                    return Err(SHORT.into());
                }
                let source = text(bytes)?;
                let stream: TokenStream =
                    source.parse().map_err(|_| format!("invalid source text `{source}`"))?;
                top.piece(stream);
                continue;
            }
            6 => {
                let origin = r.u32() as usize;
                if r.short {
                    return Err(SHORT.into());
                }
                let Some(TokenTree::Group(g)) = trees.get(origin) else {
                    return Err(format!("contents of input tree {origin}, which is no group"));
                };
                top.piece(g.stream());
                continue;
            }
            k => return Err(format!("unknown token kind {k}")),
        };
        top.trees.push(tree);
    }
}
