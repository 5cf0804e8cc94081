//! The core's input buffer (layout in `core/src/host/codec.h`): the argument list's and the
//! item's token trees in pre-order.
//!
//! The binding is built without optimisation in a user's debug build, like every proc
//! macro, so the code here avoids per-token allocations and layers of small generic calls:
//! texts are written straight into the buffer, trees are moved into the table, not cloned
//! (a group's clone is a call into the compiler).

use std::fmt::{self, Write as _};

use proc_macro::{token_stream, Delimiter, Spacing, Span, TokenStream, TokenTree};

const MAGIC: u32 = 0x314b_5356; // "VSK1"

/// What decoding the answer needs: every span by number (0 is the call site) and every
/// input tree by its pre-order number.
pub(crate) struct Tables {
    pub(crate) spans: Vec<Span>,
    pub(crate) trees: Vec<TokenTree>,
}

pub(crate) struct Encoder {
    buf: Vec<u8>,
    tables: Tables,
}

/// A stream whose trees are being written, and where its count goes.
struct Open {
    trees: token_stream::IntoIter,
    count_at: usize,
    count: u32,
}

/// `fmt::Write` into the buffer.
struct Bytes<'a>(&'a mut Vec<u8>);

impl fmt::Write for Bytes<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

impl Encoder {
    pub(crate) fn new(mode: u8) -> Encoder {
        let mut buf = Vec::with_capacity(4096);
        buf.extend_from_slice(&MAGIC.to_le_bytes());
        buf.push(mode);
        buf.extend_from_slice(&[0; 4]); // the span count, known at the end
        Encoder { buf, tables: Tables { spans: vec![Span::call_site()], trees: Vec::new() } }
    }

    /// The buffer for the core, and the tables for its answer.
    pub(crate) fn finish(mut self) -> (Vec<u8>, Tables) {
        let spans = u32::try_from(self.tables.spans.len()).expect("more than 4 billion spans");
        self.patch(5, spans);
        (self.buf, self.tables)
    }

    fn u32(&mut self, v: u32) {
        self.buf.extend_from_slice(&v.to_le_bytes());
    }

    fn patch(&mut self, at: usize, v: u32) {
        self.buf[at..at + 4].copy_from_slice(&v.to_le_bytes());
    }

    fn span(&mut self, span: Span) {
        let id = self.tables.spans.len() as u32;
        self.u32(id);
        self.tables.spans.push(span);
    }

    /// What `value` displays as, after its length; returns where the text starts.
    fn text(&mut self, value: &dyn fmt::Display) -> usize {
        let len_at = self.buf.len();
        self.u32(0);
        write!(Bytes(&mut self.buf), "{value}").expect("writing into memory cannot fail");
        let len = self.buf.len() - len_at - 4;
        self.patch(len_at, u32::try_from(len).expect("token text longer than 4 GiB"));
        len_at + 4
    }

    /// Writes a stream in pre-order without recursion, so deep nesting cannot overflow the
    /// stack.
    pub(crate) fn stream(&mut self, stream: TokenStream) {
        let count_at = self.buf.len();
        self.u32(0);
        let mut open = vec![Open { trees: stream.into_iter(), count_at, count: 0 }];
        while let Some(top) = open.last_mut() {
            let Some(tree) = top.trees.next() else {
                let done = open.pop().expect("the loop saw it");
                self.patch(done.count_at, done.count);
                continue;
            };
            top.count += 1;
            match &tree {
                TokenTree::Group(g) => {
                    self.buf.push(0);
                    self.buf.push(match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    self.span(g.span());
                    self.span(g.span_open());
                    self.span(g.span_close());
                    let count_at = self.buf.len();
                    self.u32(0);
                    open.push(Open { trees: g.stream().into_iter(), count_at, count: 0 });
                }
                TokenTree::Ident(i) => {
                    self.buf.push(1);
                    self.span(i.span());
                    let raw_at = self.buf.len();
                    self.buf.push(0);
                    let start = self.text(i);
                    // Written `r#name`; the buffer takes the name and a flag.
                    if self.buf.len() - start >= 2
                        && self.buf[start] == b'r'
                        && self.buf[start + 1] == b'#'
                    {
                        self.buf[raw_at] = 1;
                        self.buf.copy_within(start + 2.., start);
                        let len = self.buf.len() - 2;
                        self.buf.truncate(len);
                        self.patch(start - 4, (len - start) as u32);
                    }
                }
                TokenTree::Punct(p) => {
                    self.buf.push(2);
                    self.span(p.span());
                    self.buf.push(p.as_char() as u8);
                    self.buf.push(match p.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    });
                }
                TokenTree::Literal(l) => {
                    self.buf.push(3);
                    self.span(l.span());
                    self.text(l);
                }
            }
            self.tables.trees.push(tree);
        }
    }
}
