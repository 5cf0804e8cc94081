//! Encoding of token streams into the core's input buffer and decoding of its answer.
//!
//! The layout is described in `core/src/host/codec.h`. Spans become numbers: 0 is the call
//! site, and every input tree contributes its span (a group also its two delimiter spans).
//! Input trees are numbered in pre-order; the answer refers to an unchanged input tree by
//! that number, so user tokens come back with their exact text, span and hygiene.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::ffi;

#[derive(Clone, Copy)]
pub(crate) enum Mode {
    Instrument = 0,
    #[cfg(feature = "test-hooks")]
    Copy = 1,
    #[cfg(feature = "test-hooks")]
    InternalError = 2,
    #[cfg(feature = "test-hooks")]
    MalformedOutput = 3,
    #[cfg(feature = "test-hooks")]
    Reparse = 4,
}

const MAGIC: u32 = 0x314b_5356; // "VSK1"

/// What the encoder remembers for decoding: every span by number and every input tree by
/// its pre-order number.
struct Tables {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

pub(crate) fn expand(mode: Mode, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut tables = Tables { spans: vec![Span::call_site()], trees: Vec::new() };
    let mut body = Vec::new();
    encode_stream(args, &mut body, &mut tables);
    encode_stream(item.clone(), &mut body, &mut tables);

    let mut buf = Vec::with_capacity(body.len() + 9);
    buf.extend_from_slice(&MAGIC.to_le_bytes());
    buf.push(mode as u8);
    let span_count = u32::try_from(tables.spans.len()).unwrap_or(u32::MAX);
    buf.extend_from_slice(&span_count.to_le_bytes());
    buf.extend_from_slice(&body);

    let test_mode = !matches!(mode, Mode::Instrument);
    let answer = match ffi::expand(&buf, test_mode) {
        Some(answer) => answer,
        None => return internal_failure("the expansion engine produced no answer", item),
    };
    match decode_answer(&answer, &tables) {
        Ok(Answer::Tokens(stream)) => stream,
        Ok(Answer::Failure(message)) => internal_failure(&message, item),
        Err(problem) => internal_failure(&format!("malformed answer buffer: {problem}"), item),
    }
}

/// A `compile_error!` naming the failure, followed by the user's item unchanged, so that
/// the rest of the crate still compiles.
fn internal_failure(message: &str, item: TokenStream) -> TokenStream {
    let text = format!("internal error in #[instrument]: {message}");
    let mut out: TokenStream = [
        TokenTree::Punct(Punct::new(':', Spacing::Joint)),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        TokenTree::Ident(Ident::new("core", Span::call_site())),
        TokenTree::Punct(Punct::new(':', Spacing::Joint)),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        TokenTree::Ident(Ident::new("compile_error", Span::call_site())),
        TokenTree::Punct(Punct::new('!', Spacing::Alone)),
        TokenTree::Group(Group::new(
            Delimiter::Brace,
            TokenTree::Literal(Literal::string(&text)).into(),
        )),
    ]
    .into_iter()
    .collect();
    out.extend(item);
    out
}

fn push_u32(buf: &mut Vec<u8>, v: u32) {
    buf.extend_from_slice(&v.to_le_bytes());
}

fn push_bytes(buf: &mut Vec<u8>, s: &str) {
    push_u32(buf, u32::try_from(s.len()).expect("token text longer than 4 GiB"));
    buf.extend_from_slice(s.as_bytes());
}

fn push_span(buf: &mut Vec<u8>, span: Span, tables: &mut Tables) {
    push_u32(buf, u32::try_from(tables.spans.len()).expect("more than 4 billion spans"));
    tables.spans.push(span);
}

/// Encodes a stream in pre-order without recursion, so deep nesting cannot overflow the stack.
fn encode_stream(stream: TokenStream, buf: &mut Vec<u8>, tables: &mut Tables) {
    let mut stack: Vec<std::vec::IntoIter<TokenTree>> = Vec::new();
    let trees: Vec<TokenTree> = stream.into_iter().collect();
    push_u32(buf, trees.len() as u32);
    stack.push(trees.into_iter());
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            continue;
        };
        tables.trees.push(tree.clone());
        match tree {
            TokenTree::Group(g) => {
                buf.push(0);
                buf.push(match g.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                push_span(buf, g.span(), tables);
                push_span(buf, g.span_open(), tables);
                push_span(buf, g.span_close(), tables);
                let inner: Vec<TokenTree> = g.stream().into_iter().collect();
                push_u32(buf, inner.len() as u32);
                stack.push(inner.into_iter());
            }
            TokenTree::Ident(i) => {
                buf.push(1);
                push_span(buf, i.span(), tables);
                let text = i.to_string();
                match text.strip_prefix("r#") {
                    Some(bare) => {
                        buf.push(1);
                        push_bytes(buf, bare);
                    }
                    None => {
                        buf.push(0);
                        push_bytes(buf, &text);
                    }
                }
            }
            TokenTree::Punct(p) => {
                buf.push(2);
                push_span(buf, p.span(), tables);
                buf.push(p.as_char() as u8);
                buf.push(match p.spacing() {
                    Spacing::Alone => 0,
                    Spacing::Joint => 1,
                });
            }
            TokenTree::Literal(l) => {
                buf.push(3);
                push_span(buf, l.span(), tables);
                push_bytes(buf, &l.to_string());
            }
        }
    }
}

enum Answer {
    Tokens(TokenStream),
    Failure(String),
}

struct Reader<'a> {
    data: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> Result<u8, String> {
        let b = *self.data.get(self.pos).ok_or("buffer ends inside a token")?;
        self.pos += 1;
        Ok(b)
    }

    fn u32(&mut self) -> Result<u32, String> {
        let bytes = self.data.get(self.pos..self.pos + 4).ok_or("buffer ends inside a number")?;
        self.pos += 4;
        Ok(u32::from_le_bytes([bytes[0], bytes[1], bytes[2], bytes[3]]))
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.u32()? as usize;
        let end = self.pos.checked_add(len).ok_or("text length overflows")?;
        let bytes = self.data.get(self.pos..end).ok_or("buffer ends inside a text")?;
        self.pos = end;
        std::str::from_utf8(bytes).map_err(|_| "text is not UTF-8".to_string())
    }
}

fn span_of(tables: &Tables, id: u32) -> Result<Span, String> {
    tables.spans.get(id as usize).copied().ok_or_else(|| format!("span id {id} out of range"))
}

const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

/// The keywords that `Ident::new_raw` refuses.
const NOT_RAW: [&str; 5] = ["_", "self", "super", "crate", "Self"];

/// Checks what `Ident::new` would otherwise panic on. Non-ASCII characters are passed
/// through: the core only writes them when it copies text from the user's own identifiers.
fn valid_ident(text: &str, raw: bool) -> bool {
    let mut chars = text.chars();
    let Some(first) = chars.next() else { return false };
    let start_ok = first == '_' || first.is_ascii_alphabetic() || !first.is_ascii();
    let rest_ok = chars.all(|c| c == '_' || c.is_ascii_alphanumeric() || !c.is_ascii());
    start_ok && rest_ok && !(raw && NOT_RAW.contains(&text))
}

struct Frame {
    delimiter: Delimiter,
    span: Span,
    remaining: u32,
    trees: Vec<TokenTree>,
}

fn decode_answer(data: &[u8], tables: &Tables) -> Result<Answer, String> {
    let mut r = Reader { data, pos: 0 };
    match r.u8()? {
        0 => {}
        1 => return Ok(Answer::Failure(r.text()?.to_string())),
        other => return Err(format!("unknown status {other}")),
    }
    let count = r.u32()?;
    let mut stack = vec![Frame {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        remaining: count,
        trees: Vec::new(),
    }];
    loop {
        let top = stack.last_mut().expect("the outermost frame is never popped here");
        if top.remaining == 0 {
            let done = stack.pop().expect("checked above");
            let stream: TokenStream = done.trees.into_iter().collect();
            match stack.last_mut() {
                None => {
                    if r.pos != data.len() {
                        return Err("trailing bytes after the token stream".into());
                    }
                    return Ok(Answer::Tokens(stream));
                }
                Some(parent) => {
                    let mut g = Group::new(done.delimiter, stream);
                    g.set_span(done.span);
                    parent.trees.push(TokenTree::Group(g));
                }
            }
            continue;
        }
        top.remaining -= 1;
        let tree = match r.u8()? {
            0 => {
                let delimiter = match r.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => return Err(format!("unknown delimiter {d}")),
                };
                let span = span_of(tables, r.u32()?)?;
                let remaining = r.u32()?;
                stack.push(Frame { delimiter, span, remaining, trees: Vec::new() });
                continue;
            }
            1 => {
                let span = span_of(tables, r.u32()?)?;
                let raw = r.u8()? != 0;
                let text = r.text()?;
                if !valid_ident(text, raw) {
                    return Err(format!("invalid identifier `{text}`"));
                }
                TokenTree::Ident(if raw {
                    Ident::new_raw(text, span)
                } else {
                    Ident::new(text, span)
                })
            }
            2 => {
                let span = span_of(tables, r.u32()?)?;
                let ch = r.u8()? as char;
                if !PUNCT_CHARS.contains(ch) {
                    return Err(format!("invalid punctuation character {ch:?}"));
                }
                let spacing = match r.u8()? {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    s => return Err(format!("unknown spacing {s}")),
                };
                let mut p = Punct::new(ch, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            3 => {
                let span = span_of(tables, r.u32()?)?;
                let text = r.text()?;
                let mut lit: Literal =
                    text.parse().map_err(|_| format!("invalid literal `{text}`"))?;
                lit.set_span(span);
                TokenTree::Literal(lit)
            }
            4 => {
                let origin = r.u32()?;
                tables.trees.get(origin as usize).cloned().ok_or_else(|| {
                    format!("reference to input tree {origin}, which does not exist")
                })?
            }
            k => return Err(format!("unknown token kind {k}")),
        };
        stack.last_mut().expect("a frame is open").trees.push(tree);
    }
}
