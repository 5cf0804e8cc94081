//! What the two hosts handed back, put in one form: the attribute's function as lines of
//! tokens with their places, and its errors with where an editor or rustc shows them.

use std::collections::{HashMap, HashSet};

use crate::tree::{Span, Tree};

/// Syntax contexts that the client gives the server's own sites; rustc's are small numbers.
pub const CALL_SITE: u32 = 0x7fff_0000;
pub const DEF_SITE: u32 = CALL_SITE + 1;
pub const MIXED_SITE: u32 = CALL_SITE + 2;

/// The input of one expansion, as rustc handed it to the attribute.
pub struct Input {
    pub args: Vec<Tree>,
    pub item: Vec<Tree>,
    /// The whole attribute `#[vesk::instrument(...)]`.
    pub call_site: Span,
    /// Every span of the input, delimiters included.
    pub spans: HashSet<Span>,
    /// For each input group, the spans that a group the macro builds anew from it may carry:
    /// such a group has one span for both delimiters, the input group's `Group::span`, which
    /// runs from its opening delimiter to its closing one (rustc; rust-analyzer's server
    /// where it joins the two), or is its closing delimiter's (the server, for spans it
    /// does not join).
    pub group_spans: HashMap<Span, (u32, u32)>,
}

impl Input {
    /// Splits what `#[rec::input]` saw: `#[vesk::instrument(args)]` and the item after it.
    pub fn from_recording(trees: &[Tree]) -> Result<Input, String> {
        let (Some(hash), Some(Tree::Group { trees: attr, close, .. })) =
            (trees.first(), trees.get(1))
        else {
            return Err("the recorded input does not start with an attribute".into());
        };
        if !hash.is_punct('#') || !attr.iter().any(|t| t.is_ident("instrument")) {
            return Err("the recorded input does not start with `#[vesk::instrument]`".into());
        }
        let args = match attr.last() {
            Some(Tree::Group { trees, delimiter: crate::tree::Delimiter::Parenthesis, .. }) => {
                trees.clone()
            }
            _ => Vec::new(),
        };
        let start = hash.span();
        let call_site = Span { ctxt: start.ctxt, lo: start.lo, hi: close.hi };
        let item = trees[2..].to_vec();
        let mut all = Vec::new();
        crate::tree::spans(trees, &mut all);
        let mut group_spans = HashMap::new();
        groups(trees, &mut group_spans);
        Ok(Input { args, item, call_site, spans: all.into_iter().collect(), group_spans })
    }

    /// The range of the source that the case's input covers.
    pub fn region(&self) -> (u32, u32) {
        let lo = self.spans.iter().map(|s| s.lo).min().unwrap_or(0);
        let hi = self.spans.iter().map(|s| s.hi).max().unwrap_or(0);
        (lo, hi)
    }
}

fn groups(trees: &[Tree], out: &mut HashMap<Span, (u32, u32)>) {
    for tree in trees {
        if let Tree::Group { open, close, trees, .. } = tree {
            let whole = Span { ctxt: open.ctxt, lo: open.lo, hi: close.hi };
            out.insert(whole, (open.lo, close.hi));
            out.insert(*close, (open.lo, close.hi));
            groups(trees, out);
        }
    }
}

/// Names spans for comparison: a user token's span by its context and range, one the macro
/// made by the order in which its context first appears, and its range.
pub struct Labels<'a> {
    input: &'a Input,
    made: Vec<u32>,
}

impl<'a> Labels<'a> {
    pub fn new(input: &'a Input) -> Labels<'a> {
        Labels { input, made: Vec::new() }
    }

    fn is_user(&self, span: Span) -> bool {
        self.input.spans.iter().any(|s| s.ctxt == span.ctxt)
    }

    pub fn label(&mut self, span: Span) -> String {
        if let Some((lo, hi)) = self.input.group_spans.get(&span) {
            return format!("user#{} group {lo}..{hi} (whole or closing delimiter)", span.ctxt);
        }
        if self.is_user(span) {
            return format!("user#{} {}..{}", span.ctxt, span.lo, span.hi);
        }
        let n = match self.made.iter().position(|c| *c == span.ctxt) {
            Some(n) => n,
            None => {
                self.made.push(span.ctxt);
                self.made.len() - 1
            }
        };
        format!("made#{n} {}..{}", span.lo, span.hi)
    }

    /// One line per token, delimiters on lines of their own, in the form in which both hosts'
    /// answers can be compared (see `comparable`).
    pub fn lines(&mut self, trees: &[Tree], out: &mut Vec<String>) {
        let trees = comparable(trees);
        for tree in &trees {
            match tree {
                Tree::Ident { name, raw, span } => {
                    let line = format!(
                        "ident {}{name} @ {}",
                        if *raw { "r#" } else { "" },
                        self.label(*span)
                    );
                    out.push(line);
                }
                Tree::Punct { ch, joint, span } => {
                    let line = format!(
                        "punct {ch} {} @ {}",
                        if *joint { "joint" } else { "alone" },
                        self.label(*span)
                    );
                    out.push(line);
                }
                Tree::Literal { text, span } => {
                    out.push(format!("literal {text} @ {}", self.label(*span)))
                }
                Tree::Group { delimiter, open, close, trees } => {
                    let (o, c) = delimiter.chars();
                    out.push(format!("open {o} @ {}", self.label(*open)));
                    self.lines(trees, out);
                    out.push(format!("close {c} @ {}", self.label(*close)));
                }
            }
        }
    }

    /// Spans of the server's answer that would point at the user's text without being a user
    /// token's: one the macro made whose range is not the call site's, or a range that no
    /// token of the input has.
    pub fn misplaced(&self, trees: &[Tree]) -> Vec<String> {
        let mut all = Vec::new();
        crate::tree::spans(trees, &mut all);
        let call = self.input.call_site;
        all.into_iter()
            .filter(|s| {
                if self.is_user(*s) {
                    !self.input.spans.contains(s) && !self.input.group_spans.contains_key(s)
                } else {
                    (s.lo, s.hi) != (call.lo, call.hi)
                }
            })
            .map(|s| format!("{}..{} (context {:#x})", s.lo, s.hi, s.ctxt))
            .collect()
    }
}

/// What rustc's recording cannot show of an answer taken out of both: the recorder sees the
/// function as rustc parsed it and handed it on, so invisible groups that the parser did not
/// keep are gone (only their trees remain), and punctuation that the parser glued into one
/// operator (`::`, `->`) comes back split, with a span of one character each when the glued
/// span was as long as the operator. Both answers are compared with invisible groups
/// replaced by their trees, and each chain of joint punctuation with the span from its
/// first character's start to its last one's end.
fn comparable(trees: &[Tree]) -> Vec<Tree> {
    let mut out: Vec<Tree> = Vec::new();
    for tree in trees {
        match tree {
            Tree::Group { delimiter: crate::tree::Delimiter::None, trees, .. } => {
                out.extend(comparable(trees))
            }
            Tree::Group { delimiter, open, close, trees } => out.push(Tree::Group {
                delimiter: *delimiter,
                open: *open,
                close: *close,
                trees: comparable(trees),
            }),
            other => out.push(other.clone()),
        }
    }
    let mut start = 0;
    while start < out.len() {
        let mut end = start;
        while matches!(out[end], Tree::Punct { joint: true, .. })
            && matches!(out.get(end + 1), Some(Tree::Punct { .. }))
        {
            end += 1;
        }
        if end > start {
            let (first, last) = (out[start].span(), out[end].span());
            if first.ctxt == last.ctxt {
                let hull =
                    Span { ctxt: first.ctxt, lo: first.lo.min(last.lo), hi: first.hi.max(last.hi) };
                for tree in &mut out[start..=end] {
                    if let Tree::Punct { span, .. } = tree {
                        *span = hull;
                    }
                }
            }
        }
        start = end + 1;
    }
    out
}

/// An error that the attribute's answer raises, and where it is shown.
#[derive(Debug, PartialEq, Eq, Clone)]
pub struct Error {
    pub message: String,
    pub lo: u32,
    pub hi: u32,
}

/// The `compile_error!` invocations of an answer, at any depth. An editor shows each at the
/// range from its first token to its closing delimiter when both come from one place (one
/// syntax context), else at the attribute.
pub fn errors(trees: &[Tree], call_site: Span) -> Vec<Error> {
    let mut errors = Vec::new();
    let mut top = trees.to_vec();
    take_errors(&mut top, call_site, &mut errors);
    let mut stack: Vec<&[Tree]> = vec![trees];
    while let Some(trees) = stack.pop() {
        for tree in trees {
            if let Tree::Group { trees: inner, .. } = tree {
                let mut copy = inner.clone();
                take_errors(&mut copy, call_site, &mut errors);
                stack.push(inner);
            }
        }
    }
    errors
}

/// Takes the `compile_error!` invocations out of a stream into `errors`.
pub fn take_errors(trees: &mut Vec<Tree>, call_site: Span, errors: &mut Vec<Error>) {
    let mut k = 0;
    while k < trees.len() {
        let invocation = trees[k].is_ident("compile_error")
            && trees.get(k + 1).is_some_and(|t| t.is_punct('!'))
            && matches!(trees.get(k + 2), Some(Tree::Group { .. }));
        if !invocation {
            k += 1;
            continue;
        }
        let mut start = k;
        loop {
            if start >= 2 && trees[start - 1].is_punct(':') && trees[start - 2].is_punct(':') {
                start -= 2;
                if start >= 1 && matches!(trees[start - 1], Tree::Ident { .. }) {
                    start -= 1;
                    continue;
                }
            }
            break;
        }
        let Tree::Group { trees: inside, close, .. } = &trees[k + 2] else { unreachable!() };
        let message = inside
            .iter()
            .find_map(|t| match t {
                Tree::Literal { text, .. } => Some(unquote(text)),
                _ => None,
            })
            .unwrap_or_default();
        let first = trees[start].span();
        let (lo, hi) = if first.ctxt == close.ctxt {
            (first.lo, close.hi)
        } else {
            (call_site.lo, call_site.hi)
        };
        errors.push(Error { message, lo, hi });
        let mut end = k + 3;
        if trees.get(end).is_some_and(|t| t.is_punct(';')) {
            end += 1;
        }
        trees.drain(start..end);
        k = start;
    }
}

/// Takes the attribute `#[rec::output(..)]` out of the top level of an answer.
pub fn take_recorder(trees: &mut Vec<Tree>) -> bool {
    let at = trees.windows(2).position(|w| {
        w[0].is_punct('#') && matches!(&w[1], Tree::Group { trees, .. } if trees.first().is_some_and(|t| t.is_ident("rec")))
    });
    match at {
        Some(at) => {
            trees.drain(at..at + 2);
            true
        }
        None => false,
    }
}

/// The value of a plain string literal's source text.
fn unquote(text: &str) -> String {
    let inner = text.strip_prefix('"').and_then(|t| t.strip_suffix('"')).unwrap_or(text);
    let mut out = String::new();
    let mut chars = inner.chars();
    while let Some(c) = chars.next() {
        if c != '\\' {
            out.push(c);
            continue;
        }
        match chars.next() {
            Some('n') => out.push('\n'),
            Some('t') => out.push('\t'),
            Some('0') => out.push('\0'),
            Some(other) => out.push(other),
            None => {}
        }
    }
    out
}

/// The first lines where two answers differ, with a little context, or `None` when equal.
pub fn diff(expected: &[String], got: &[String]) -> Option<String> {
    let at = expected
        .iter()
        .zip(got)
        .position(|(a, b)| a != b)
        .or_else(|| (expected.len() != got.len()).then_some(expected.len().min(got.len())))?;
    let from = at.saturating_sub(3);
    let show = |lines: &[String]| -> String {
        lines
            .iter()
            .enumerate()
            .skip(from)
            .take(8)
            .map(|(i, l)| format!("    {i:5} {l}\n"))
            .collect()
    };
    Some(format!(
        "first difference at token line {at} ({} lines from rustc, {} from the server)\n  rustc:\n{}  server:\n{}",
        expected.len(),
        got.len(),
        show(expected),
        show(got)
    ))
}
