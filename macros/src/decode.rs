//! The core's answer (layout in `core/src/host/codec.h`) turned into the compiler's tokens.
//!
//! Every entry is checked before it reaches a `proc_macro` constructor that would panic on
//! it, so a malformed answer becomes an error message, never a panic. As in `encode.rs`,
//! the code is written to be cheap without optimisation: the reader records a short buffer
//! in a flag instead of threading a `Result` through every byte.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::encode::Tables;

const SHORT: &str = "buffer ends inside a token";

pub(crate) enum Answer {
    Tokens(TokenStream),
    Failure(String),
}

struct Reader<'a> {
    data: &'a [u8],
    pos: usize,
    /// Set once a read ran past the end; reads then give zeros.
    short: bool,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> u8 {
        if self.pos < self.data.len() {
            self.pos += 1;
            self.data[self.pos - 1]
        } else {
            self.short = true;
            0
        }
    }

    fn u32(&mut self) -> u32 {
        if self.data.len() - self.pos < 4 {
            self.short = true;
            self.pos = self.data.len();
            return 0;
        }
        let (d, p) = (self.data, self.pos);
        self.pos += 4;
        d[p] as u32 | (d[p + 1] as u32) << 8 | (d[p + 2] as u32) << 16 | (d[p + 3] as u32) << 24
    }

    fn bytes(&mut self) -> &'a [u8] {
        let n = self.u32() as usize;
        if self.data.len() - self.pos < n {
            self.short = true;
            self.pos = self.data.len();
            return &[];
        }
        self.pos += n;
        &self.data[self.pos - n..self.pos]
    }
}

fn text(bytes: &[u8]) -> Result<&str, String> {
    std::str::from_utf8(bytes).map_err(|_| "text is not UTF-8".to_string())
}

fn span_of(tables: &Tables, id: u32) -> Result<Span, String> {
    match tables.spans.get(id as usize) {
        Some(span) => Ok(*span),
        None => Err(format!("span id {id} out of range")),
    }
}

fn punct_char(b: u8) -> bool {
    matches!(
        b,
        b'=' | b'<'
            | b'>'
            | b'!'
            | b'~'
            | b'+'
            | b'-'
            | b'*'
            | b'/'
            | b'%'
            | b'^'
            | b'&'
            | b'|'
            | b'@'
            | b'.'
            | b','
            | b';'
            | b':'
            | b'#'
            | b'$'
            | b'?'
            | b'\''
    )
}

/// The keywords that `Ident::new_raw` refuses.
const NOT_RAW: [&str; 5] = ["_", "self", "super", "crate", "Self"];

/// Checks what `Ident::new` would otherwise panic on. Non-ASCII characters are passed
/// through: the core only writes them when it copies text from the user's own identifiers.
fn valid_ident(text: &[u8], raw: bool) -> bool {
    if text.is_empty() || text[0].is_ascii_digit() {
        return false;
    }
    let mut i = 0;
    while i < text.len() {
        let b = text[i];
        if !(b == b'_' || b.is_ascii_alphanumeric() || b >= 0x80) {
            return false;
        }
        i += 1;
    }
    !(raw && NOT_RAW.iter().any(|k| k.as_bytes() == text))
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
    fn new(delimiter: Delimiter, span: Span, remaining: u32) -> Frame {
        Frame { delimiter, span, remaining, trees: Vec::new(), pieces: Vec::new() }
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
    let mut r = Reader { data, pos: 0, short: false };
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
    let count = r.u32();
    let mut stack = vec![Frame::new(Delimiter::None, Span::call_site(), count)];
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
                    if r.pos != data.len() {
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
                let span = span_of(tables, r.u32())?;
                let remaining = r.u32();
                stack.push(Frame::new(delimiter, span, remaining));
                continue;
            }
            1 => {
                let span = span_of(tables, r.u32())?;
                let raw = r.u8() != 0;
                let bytes = r.bytes();
                if r.short {
                    return Err(SHORT.into());
                }
                if !valid_ident(bytes, raw) {
                    return Err(format!("invalid identifier `{}`", String::from_utf8_lossy(bytes)));
                }
                let name = text(bytes)?;
                TokenTree::Ident(if raw {
                    Ident::new_raw(name, span)
                } else {
                    Ident::new(name, span)
                })
            }
            2 => {
                let span = span_of(tables, r.u32())?;
                let ch = r.u8();
                let spacing = r.u8();
                if r.short {
                    return Err(SHORT.into());
                }
                if !punct_char(ch) {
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
                let span = span_of(tables, r.u32())?;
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
                let origin = r.u32();
                if r.short {
                    return Err(SHORT.into());
                }
                match tables.trees.get(origin as usize) {
                    Some(tree) => tree.clone(),
                    None => {
                        return Err(format!(
                            "reference to input tree {origin}, which does not exist"
                        ))
                    }
                }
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
                stack.last_mut().expect("a frame is open").piece(stream);
                continue;
            }
            6 => {
                let origin = r.u32();
                if r.short {
                    return Err(SHORT.into());
                }
                let Some(TokenTree::Group(g)) = tables.trees.get(origin as usize) else {
                    return Err(format!("contents of input tree {origin}, which is no group"));
                };
                stack.last_mut().expect("a frame is open").piece(g.stream());
                continue;
            }
            k => return Err(format!("unknown token kind {k}")),
        };
        stack.last_mut().expect("a frame is open").trees.push(tree);
    }
}
