//! The core's input buffer: the argument list's and the item's token trees in pre-order.

use std::fmt::Write as _;

use proc_macro::{token_stream, Delimiter, Spacing, TokenStream, TokenTree};

use crate::bytes::Writer;

const MAGIC: u32 = 0x314b_5356; // "VSK1"

/// What decoding the answer needs: every input tree by its pre-order number (its spans are
/// found through it).
pub(crate) struct Tables {
    pub(crate) trees: Vec<TokenTree>,
}

/// The span number of input tree `n`: `part` 0 is its span, 1 and 2 a group's delimiters.
fn span_id(n: usize, part: usize) -> u32 {
    (3 * n + 1 + part) as u32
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
        let mut buf = Writer::with_capacity(8192);
        buf.reserve(9);
        buf.put_u32(MAGIC);
        buf.put_u8(mode);
        buf.put_u32(0); // the span count, known at the end
        Encoder { buf, trees: Vec::with_capacity(256) }
    }

    /// The buffer for the core, and the tables for its answer.
    pub(crate) fn finish(mut self) -> (Writer, Tables) {
        let spans = self.trees.len().checked_mul(3).and_then(|n| u32::try_from(n + 1).ok());
        self.buf.patch_u32(5, spans.expect("more than 4 billion spans"));
        (self.buf, Tables { trees: self.trees })
    }

    /// Writes a text through its `Display`, after its length; returns where the text starts.
    fn text(&mut self, value: &dyn std::fmt::Display) -> usize {
        let len_at = self.buf.len();
        self.buf.put_u32(0);
        write!(self.buf, "{value}").expect("writing into memory cannot fail");
        let len = self.buf.len() - len_at - 4;
        self.buf.patch_u32(len_at, u32::try_from(len).expect("token text longer than 4 GiB"));
        len_at + 4
    }

    /// Writes a stream in pre-order without recursion, so deep nesting cannot overflow the
    /// stack.
    pub(crate) fn stream(&mut self, stream: TokenStream) {
        self.buf.reserve(4);
        let count_at = self.buf.len();
        self.buf.put_u32(0);
        let mut open = vec![Open { trees: stream.into_iter(), count_at, count: 0 }];
        while let Some(top) = open.last_mut() {
            let Some(tree) = top.trees.next() else {
                let done = open.pop().expect("the loop saw it");
                self.buf.patch_u32(done.count_at, done.count);
                continue;
            };
            top.count += 1;
            let n = self.trees.len();
            match &tree {
                TokenTree::Group(g) => {
                    self.buf.reserve(18);
                    self.buf.put_u8(0);
                    self.buf.put_u8(match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    self.buf.put_u32(span_id(n, 0));
                    self.buf.put_u32(span_id(n, 1));
                    self.buf.put_u32(span_id(n, 2));
                    let count_at = self.buf.len();
                    self.buf.put_u32(0);
                    open.push(Open { trees: g.stream().into_iter(), count_at, count: 0 });
                }
                TokenTree::Ident(i) => {
                    self.buf.reserve(10);
                    self.buf.put_u8(1);
                    self.buf.put_u32(span_id(n, 0));
                    let raw_at = self.buf.len();
                    self.buf.put_u8(0);
                    let start = self.text(i);
                    // Written `r#name`; the buffer takes the name and a flag.
                    if self.buf.len() - start >= 2
                        && self.buf.byte_at(start) == b'r'
                        && self.buf.byte_at(start + 1) == b'#'
                    {
                        self.buf.cut(start, start + 2);
                        self.buf.patch_u32(start - 4, (self.buf.len() - start) as u32);
                        self.buf.patch_u8(raw_at, 1);
                    }
                }
                TokenTree::Punct(p) => {
                    self.buf.reserve(7);
                    self.buf.put_u8(2);
                    self.buf.put_u32(span_id(n, 0));
                    self.buf.put_u8(p.as_char() as u8);
                    self.buf.put_u8(match p.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    });
                }
                TokenTree::Literal(l) => {
                    self.buf.reserve(9);
                    self.buf.put_u8(3);
                    self.buf.put_u32(span_id(n, 0));
                    self.text(l);
                }
            }
            self.trees.push(tree);
        }
    }
}
