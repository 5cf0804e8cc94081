//! Two attributes that write down exactly what rustc hands them, for `vesk-ide-check`:
//! `#[input(name)]` placed before `#[vesk::instrument]` sees the item as the attribute gets
//! it, `#[output(name)]` placed after it sees the function that the attribute made. Both
//! return their item unchanged.
//!
//! Each appends its item to `$VESK_IDE_RECORD/<input|output>-<name>.txt`, one tree a line in
//! pre-order: `I ctxt lo hi raw name`, `P ctxt lo hi joint char`, `L ctxt lo hi text` and
//! `G delimiter ctxt lo hi ctxt lo hi` for a group's two delimiters, its trees after it
//! and `E` at its end. `ctxt` is the span's syntax context, `lo..hi` its byte range (both as
//! rustc's `Debug` of a span shows them: `#3 bytes(10..14)`); a literal's text has `\` and
//! line breaks escaped.

use std::fmt::Write as _;
use std::io::Write as _;

use proc_macro::{Delimiter, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn input(name: TokenStream, item: TokenStream) -> TokenStream {
    record("input", name, item)
}

#[proc_macro_attribute]
pub fn output(name: TokenStream, item: TokenStream) -> TokenStream {
    record("output", name, item)
}

fn record(kind: &str, name: TokenStream, item: TokenStream) -> TokenStream {
    let dir = std::env::var("VESK_IDE_RECORD").expect("VESK_IDE_RECORD names the directory");
    let mut text = String::new();
    // An explicit stack: the limit cases nest thousands of groups deep.
    let mut stack = vec![item.clone().into_iter()];
    while let Some(top) = stack.last_mut() {
        let Some(tree) = top.next() else {
            stack.pop();
            if !stack.is_empty() {
                text.push_str("E\n");
            }
            continue;
        };
        match tree {
            TokenTree::Group(g) => {
                let delimiter = match g.delimiter() {
                    Delimiter::Parenthesis => "paren",
                    Delimiter::Brace => "brace",
                    Delimiter::Bracket => "bracket",
                    Delimiter::None => "none",
                };
                let (open, close) = (span(g.span_open()), span(g.span_close()));
                writeln!(text, "G {delimiter} {open} {close}").unwrap();
                stack.push(g.stream().into_iter());
            }
            TokenTree::Ident(i) => {
                let shown = i.to_string();
                let (raw, name) = match shown.strip_prefix("r#") {
                    Some(name) => (1, name.to_string()),
                    None => (0, shown),
                };
                writeln!(text, "I {} {raw} {name}", span(i.span())).unwrap();
            }
            TokenTree::Punct(p) => {
                let joint = (p.spacing() == proc_macro::Spacing::Joint) as u8;
                writeln!(text, "P {} {joint} {}", span(p.span()), p.as_char()).unwrap();
            }
            TokenTree::Literal(l) => {
                let shown = l.to_string().replace('\\', "\\\\").replace('\n', "\\n");
                writeln!(text, "L {} {shown}", span(l.span())).unwrap();
            }
        }
    }
    let path = format!("{dir}/{kind}-{name}.txt");
    let mut file = std::fs::OpenOptions::new().create(true).append(true).open(&path).unwrap();
    file.write_all(text.as_bytes()).unwrap();
    item
}

/// `ctxt lo hi` of a span, read from rustc's `Debug` form `#ctxt bytes(lo..hi)`.
fn span(span: Span) -> String {
    let shown = format!("{span:?}");
    let parse = || -> Option<String> {
        let (ctxt, rest) = shown.strip_prefix('#')?.split_once(" bytes(")?;
        let (lo, hi) = rest.strip_suffix(')')?.split_once("..")?;
        Some(format!("{ctxt} {lo} {hi}"))
    };
    parse().unwrap_or_else(|| panic!("a span rustc shows as `{shown}`"))
}
