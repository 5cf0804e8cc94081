//! The core's answer turned into the compiler's tokens.
//!
//! Every entry is checked before it reaches a `proc_macro` constructor that would panic on
//! it, so a malformed answer becomes an error message, never a panic.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::bytes::get_u32;
use crate::encode::Tables;
use crate::wire;

const SHORT: &str = "buffer ends inside a token";

/// The fewest bytes an entry of the answer takes (a reference).
const MIN_ENTRY: usize = 1 + wire::ORIGIN_BYTES;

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
/// a character that `Punct::new` takes. A static: unoptimised code copies a `const` array
/// at every use.
static CLASS: [u8; 256] = classes();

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
static NOT_RAW: [&str; 5] = ["_", "self", "super", "crate", "Self"];

/// Checks what `Ident::new` would otherwise panic on.
fn valid_ident(text: &[u8], raw: bool) -> bool {
    let n = text.len();
    if n == 0 || (text[0] >= b'0' && text[0] <= b'9') {
        return false;
    }
    let mut i = 0;
    while i < n {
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
        Frame {
            delimiter,
            span,
            remaining: count,
            trees: Vec::with_capacity(room),
            pieces: Vec::new(),
        }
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

/// The `len` bytes at `at`, if the buffer holds them.
fn slice(data: &[u8], at: usize, len: usize) -> Result<&[u8], String> {
    if data.len() - at < len {
        return Err(SHORT.into());
    }
    Ok(&data[at..at + len])
}

/// Returns the short-buffer error unless `$n` bytes follow the tag. A macro, so that an
/// unoptimised build checks in place instead of calling a function and `?`.
macro_rules! need {
    ($entries:expr, $n:expr) => {
        if $entries.data.len() - $entries.p < $n {
            return Err(SHORT.into());
        }
    };
}

/// Reads the answer's entries: `p` is where the next field starts. Each entry has a reader
/// of its own, called after its tag byte, which checks once that the entry's fixed part is
/// there, adds what it reads to the stream being rebuilt and leaves `p` after the entry.
struct Entries<'a> {
    data: &'a [u8],
    p: usize,
    trees: &'a [TokenTree],
    call_site: Span,
}

impl Entries<'_> {
    /// A new group, whose entries follow.
    fn group(&mut self) -> Result<Frame, String> {
        need!(self, wire::OUTPUT_GROUP_BYTES);
        let (data, p) = (self.data, self.p);
        let delimiter = match data[p] {
            wire::delimiter::PARENTHESIS => Delimiter::Parenthesis,
            wire::delimiter::BRACE => Delimiter::Brace,
            wire::delimiter::BRACKET => Delimiter::Bracket,
            wire::delimiter::NONE => Delimiter::None,
            d => return Err(format!("unknown delimiter {d}")),
        };
        let span = span_of(self.trees, self.call_site, get_u32!(data, p + 1))?;
        let count = get_u32!(data, p + 5);
        self.p = p + wire::OUTPUT_GROUP_BYTES;
        Ok(Frame::new(delimiter, span, count, data.len() - self.p))
    }

    fn ident(&mut self, into: &mut Vec<TokenTree>) -> Result<(), String> {
        need!(self, wire::IDENT_BYTES);
        let (data, p) = (self.data, self.p);
        let span = span_of(self.trees, self.call_site, get_u32!(data, p))?;
        let raw = data[p + 4] != 0;
        let len = get_u32!(data, p + 5) as usize;
        let bytes = slice(data, p + wire::IDENT_BYTES, len)?;
        self.p = p + wire::IDENT_BYTES + len;
        if !valid_ident(bytes, raw) {
            return Err(format!("invalid identifier `{}`", String::from_utf8_lossy(bytes)));
        }
        let name = text(bytes)?;
        into.push(TokenTree::Ident(if raw {
            Ident::new_raw(name, span)
        } else {
            Ident::new(name, span)
        }));
        Ok(())
    }

    fn punct(&mut self, into: &mut Vec<TokenTree>) -> Result<(), String> {
        need!(self, wire::PUNCT_BYTES);
        let (data, p) = (self.data, self.p);
        let span = span_of(self.trees, self.call_site, get_u32!(data, p))?;
        let ch = data[p + 4];
        let spacing = data[p + 5];
        self.p = p + wire::PUNCT_BYTES;
        if CLASS[ch as usize] != 2 {
            return Err(format!("invalid punctuation character {:?}", ch as char));
        }
        let spacing = match spacing {
            wire::spacing::ALONE => Spacing::Alone,
            wire::spacing::JOINT => Spacing::Joint,
            s => return Err(format!("unknown spacing {s}")),
        };
        let mut punct = Punct::new(ch as char, spacing);
        punct.set_span(span);
        into.push(TokenTree::Punct(punct));
        Ok(())
    }

    fn literal(&mut self, into: &mut Vec<TokenTree>) -> Result<(), String> {
        need!(self, wire::LITERAL_BYTES);
        let (data, p) = (self.data, self.p);
        let span = span_of(self.trees, self.call_site, get_u32!(data, p))?;
        let len = get_u32!(data, p + 4) as usize;
        let source = text(slice(data, p + wire::LITERAL_BYTES, len)?)?;
        self.p = p + wire::LITERAL_BYTES + len;
        let mut lit: Literal = source.parse().map_err(|_| format!("invalid literal `{source}`"))?;
        lit.set_span(span);
        into.push(TokenTree::Literal(lit));
        Ok(())
    }

    fn reference(&mut self, into: &mut Vec<TokenTree>) -> Result<(), String> {
        need!(self, wire::ORIGIN_BYTES);
        let origin = get_u32!(self.data, self.p) as usize;
        self.p += wire::ORIGIN_BYTES;
        if origin >= self.trees.len() {
            return Err(format!("reference to input tree {origin}, which does not exist"));
        }
        into.push(self.trees[origin].clone());
        Ok(())
    }

    /// New trees at the call site as source text: the host's lexer reads them in one call
    /// (`text_run`).
    fn text(&mut self, into: &mut Frame) -> Result<(), String> {
        need!(self, wire::TEXT_BYTES);
        let len = get_u32!(self.data, self.p) as usize;
        let source = text(slice(self.data, self.p + wire::TEXT_BYTES, len)?)?;
        self.p += wire::TEXT_BYTES + len;
        let stream = crate::text_run::lex(source, self.call_site)
            .ok_or_else(|| format!("invalid source text `{source}`"))?;
        into.piece(stream);
        Ok(())
    }

    fn contents(&mut self, into: &mut Frame) -> Result<(), String> {
        need!(self, wire::ORIGIN_BYTES);
        let origin = get_u32!(self.data, self.p) as usize;
        self.p += wire::ORIGIN_BYTES;
        let Some(TokenTree::Group(g)) = self.trees.get(origin) else {
            return Err(format!("contents of input tree {origin}, which is no group"));
        };
        into.piece(g.stream());
        Ok(())
    }
}

pub(crate) fn decode(data: &[u8], tables: &Tables) -> Result<Answer, String> {
    let end = data.len();
    if end < wire::OUTPUT_HEADER_BYTES {
        return Err("buffer ends inside its header".into());
    }
    match data[0] {
        wire::status::TOKENS => {}
        wire::status::FAILURE => {
            let len = get_u32!(data, 1) as usize;
            let message = slice(data, wire::OUTPUT_HEADER_BYTES, len)
                .map_err(|_| "buffer ends inside the failure message")?;
            return Ok(Answer::Failure(text(message)?.to_string()));
        }
        other => return Err(format!("unknown status {other}")),
    }
    let call_site = Span::call_site();
    let count = get_u32!(data, 1);
    let mut entries =
        Entries { data, p: wire::OUTPUT_HEADER_BYTES, trees: &tables.trees[..], call_site };
    let mut stack = vec![Frame::new(Delimiter::None, call_site, count, end - entries.p)];
    loop {
        let top = stack.last_mut().expect("the outermost frame is never popped here");
        if top.remaining == 0 {
            let done = stack.pop().expect("checked above");
            let (delimiter, span) = (done.delimiter, done.span);
            let stream = done.into_stream();
            match stack.last_mut() {
                None => {
                    if entries.p != end {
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
        if entries.p == end {
            return Err(SHORT.into());
        }
        let tag = data[entries.p];
        entries.p += 1;
        // `match` and `if let` rather than `?`, which an unoptimised build makes two calls
        // of for every entry.
        let read = match tag {
            wire::tag::IDENT => entries.ident(&mut top.trees),
            wire::tag::PUNCT => entries.punct(&mut top.trees),
            wire::tag::LITERAL => entries.literal(&mut top.trees),
            wire::tag::REFERENCE => entries.reference(&mut top.trees),
            wire::tag::TEXT => entries.text(top),
            wire::tag::CONTENTS => entries.contents(top),
            wire::tag::GROUP => match entries.group() {
                Ok(frame) => {
                    stack.push(frame);
                    continue;
                }
                Err(e) => Err(e),
            },
            k => Err(format!("unknown token kind {k}")),
        };
        #[allow(clippy::question_mark)]
        if let Err(e) = read {
            return Err(e);
        }
    }
}
