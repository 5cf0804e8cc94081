//! The core's input buffer: the argument list's and the item's token trees in pre-order.

use std::fmt::Write as _;

use proc_macro::{token_stream, Delimiter, Spacing, TokenStream, TokenTree};

use crate::bytes::{put_u32, Writer};
use crate::wire;

/// The bytes of each input tree up to its stream or text, its tag included.
const GROUP_ENTRY: usize = 1 + wire::INPUT_GROUP_BYTES;
const IDENT_ENTRY: usize = 1 + wire::IDENT_BYTES;
const PUNCT_ENTRY: usize = 1 + wire::PUNCT_BYTES;
const LITERAL_ENTRY: usize = 1 + wire::LITERAL_BYTES;

/// What decoding the answer needs: every input tree by its pre-order number (its spans are
/// found through it).
pub(crate) struct Tables {
    pub(crate) trees: Vec<TokenTree>,
}

/// The span number of input tree `n`; a group's delimiters have the next two.
fn span_id(n: usize) -> u32 {
    (3 * n + 1) as u32
}

pub(crate) struct Encoder {
    buf: Writer,
    trees: Vec<TokenTree>,
}

/// A stream whose trees are being written, and where its count goes.
struct Open {
    trees: token_stream::IntoIter,
    count_at: usize,
    count: u32,
}

impl Encoder {
    pub(crate) fn new(mode: u8) -> Encoder {
        let mut buf = Writer::with_capacity(4096);
        put_u32!(buf.data, 0, wire::MAGIC);
        buf.data[4] = mode;
        // Bytes 5..9 take the span count, known at the end.
        buf.len = wire::INPUT_HEADER_BYTES;
        Encoder { buf, trees: Vec::with_capacity(256) }
    }

    /// The buffer for the core, and the tables for its answer.
    pub(crate) fn finish(mut self) -> (Writer, Tables) {
        let spans = self.trees.len().checked_mul(3).and_then(|n| u32::try_from(n + 1).ok());
        put_u32!(self.buf.data, 5, spans.expect("more than 4 billion spans"));
        (self.buf, Tables { trees: self.trees })
    }

    /// Writes what `value` displays as at the end of the buffer, and its length at `len_at`.
    fn text(&mut self, value: &dyn std::fmt::Display, len_at: usize) {
        write!(self.buf, "{value}").expect("writing into memory cannot fail");
        let len = self.buf.len - len_at - 4;
        put_u32!(self.buf.data, len_at, u32::try_from(len).expect("token text longer than 4 GiB"));
    }

    /// Writes a stream in pre-order without recursion, so deep nesting cannot overflow the
    /// stack.
    pub(crate) fn stream(&mut self, stream: TokenStream) {
        self.buf.reserve(4);
        let count_at = self.buf.len;
        self.buf.len += 4;
        let mut open = vec![Open { trees: stream.into_iter(), count_at, count: 0 }];
        while let Some(top) = open.last_mut() {
            let Some(tree) = top.trees.next() else {
                let done = open.pop().expect("the loop saw it");
                put_u32!(self.buf.data, done.count_at, done.count);
                continue;
            };
            top.count += 1;
            let span = span_id(self.trees.len());
            match &tree {
                TokenTree::Group(g) => {
                    self.buf.reserve(GROUP_ENTRY);
                    let at = self.buf.len;
                    let d = &mut self.buf.data;
                    d[at] = wire::tag::GROUP;
                    d[at + 1] = match g.delimiter() {
                        Delimiter::Parenthesis => wire::delimiter::PARENTHESIS,
                        Delimiter::Brace => wire::delimiter::BRACE,
                        Delimiter::Bracket => wire::delimiter::BRACKET,
                        Delimiter::None => wire::delimiter::NONE,
                    };
                    put_u32!(d, at + 2, span);
                    put_u32!(d, at + 6, span + 1);
                    put_u32!(d, at + 10, span + 2);
                    // The count, at `at + 14`, is written when the group's stream ends.
                    self.buf.len = at + GROUP_ENTRY;
                    open.push(Open { trees: g.stream().into_iter(), count_at: at + 14, count: 0 });
                }
                TokenTree::Ident(i) => {
                    self.buf.reserve(IDENT_ENTRY);
                    let at = self.buf.len;
                    self.buf.data[at] = wire::tag::IDENT;
                    put_u32!(self.buf.data, at + 1, span);
                    self.buf.data[at + 5] = 0;
                    self.buf.len = at + IDENT_ENTRY;
                    self.text(i, at + 6);
                    // Written `r#name`; the buffer takes the name and a flag.
                    let start = at + IDENT_ENTRY;
                    if self.buf.len - start >= 2
                        && self.buf.data[start] == b'r'
                        && self.buf.data[start + 1] == b'#'
                    {
                        self.buf.cut(start, start + 2);
                        put_u32!(self.buf.data, at + 6, (self.buf.len - start) as u32);
                        self.buf.data[at + 5] = 1; // raw
                    }
                }
                TokenTree::Punct(p) => {
                    self.buf.reserve(PUNCT_ENTRY);
                    let at = self.buf.len;
                    let d = &mut self.buf.data;
                    d[at] = wire::tag::PUNCT;
                    put_u32!(d, at + 1, span);
                    d[at + 5] = p.as_char() as u8;
                    d[at + 6] = match p.spacing() {
                        Spacing::Alone => wire::spacing::ALONE,
                        Spacing::Joint => wire::spacing::JOINT,
                    };
                    self.buf.len = at + PUNCT_ENTRY;
                }
                TokenTree::Literal(l) => {
                    self.buf.reserve(LITERAL_ENTRY);
                    let at = self.buf.len;
                    self.buf.data[at] = wire::tag::LITERAL;
                    put_u32!(self.buf.data, at + 1, span);
                    self.buf.len = at + LITERAL_ENTRY;
                    self.text(l, at + 5);
                }
            }
            self.trees.push(tree);
        }
    }
}
