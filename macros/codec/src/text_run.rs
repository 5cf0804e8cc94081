//! Text runs: the core sends most new call-site tokens as source text, which the host lexes
//! in one call instead of the binding building each token (`core/src/host/text_run.h`).
//!
//! rustc gives every token that it lexes from a macro's text the call-site span. Other hosts
//! need not: rust-analyzer's proc-macro server gives them the call site's anchor and
//! context but a range at the token's offset inside the text, which points at unrelated
//! parts of the user's file (or past its end). On such a host every token of a run is given
//! the call-site span here, which costs a host call per token; rustc's runs stay as lexed.

use std::sync::atomic::{AtomicU8, Ordering};

use proc_macro::{token_stream, Delimiter, Group, Span, TokenStream, TokenTree};

/// Whether the host's lexer gives the call-site span: not asked yet, yes, no.
static LEXES_AT_CALL_SITE: AtomicU8 = AtomicU8::new(UNKNOWN);
const UNKNOWN: u8 = 0;
const YES: u8 = 1;
const NO: u8 = 2;

/// The trees of `source`, each with the call-site span.
pub(crate) fn lex(source: &str, call_site: Span) -> Option<TokenStream> {
    let stream: TokenStream = source.parse().ok()?;
    if lexes_at_call_site() {
        return Some(stream);
    }
    Some(at_call_site(stream, call_site))
}

fn lexes_at_call_site() -> bool {
    match LEXES_AT_CALL_SITE.load(Ordering::Relaxed) {
        YES => true,
        NO => false,
        _ => {
            let yes = probe();
            LEXES_AT_CALL_SITE.store(if yes { YES } else { NO }, Ordering::Relaxed);
            yes
        }
    }
}

/// Asked once per process. Only rustc, which shows a span as `#context bytes(lo..hi)`, is
/// trusted with runs, and only after it has lexed two tokens at the call site: a host whose
/// spans show otherwise (rust-analyzer's server, in either span mode) may change how it
/// lexes from one expansion to the next, since its span mode can change.
fn probe() -> bool {
    let call_site = format!("{:?}", Span::call_site());
    let shown_by_rustc = call_site.starts_with('#') && call_site.contains(" bytes(");
    if !shown_by_rustc {
        return false;
    }
    let Ok(probe) = "a b".parse::<TokenStream>() else { return false };
    probe.into_iter().all(|tree| format!("{:?}", tree.span()) == call_site)
}

/// A level of `at_call_site`'s walk: a group being rebuilt.
struct Level {
    delimiter: Delimiter,
    trees: Vec<TokenTree>,
    rest: token_stream::IntoIter,
}

/// `stream` rebuilt with `span` on every tree and delimiter, without recursion.
fn at_call_site(stream: TokenStream, span: Span) -> TokenStream {
    let mut stack =
        vec![Level { delimiter: Delimiter::None, trees: Vec::new(), rest: stream.into_iter() }];
    loop {
        let top = stack.last_mut().expect("the outermost level is popped last");
        match top.rest.next() {
            Some(TokenTree::Group(g)) => stack.push(Level {
                delimiter: g.delimiter(),
                trees: Vec::new(),
                rest: g.stream().into_iter(),
            }),
            Some(mut tree) => {
                tree.set_span(span);
                top.trees.push(tree);
            }
            None => {
                let done = stack.pop().expect("checked above");
                let stream: TokenStream = done.trees.into_iter().collect();
                let Some(parent) = stack.last_mut() else { return stream };
                let mut group = Group::new(done.delimiter, stream);
                group.set_span(span);
                parent.trees.push(TokenTree::Group(group));
            }
        }
    }
}
