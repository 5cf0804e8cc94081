//! One expansion through the core: the token streams encoded into one buffer, the core's
//! answer decoded back into the compiler's tokens.
//!
//! The layout is described in `core/src/host/codec.h`. Spans become numbers: 0 is the call
//! site, and every input tree contributes its span (a group also its two delimiter spans).
//! Input trees are numbered in pre-order; the answer refers to an unchanged input tree, or
//! to the whole contents of an input group, by that number, so user tokens come back with
//! their exact text, span and hygiene.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::decode::{decode, Answer};
use crate::encode::Encoder;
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
    #[cfg(feature = "test-hooks")]
    CopyAtCallSite = 5,
}

pub(crate) fn expand(mode: Mode, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut encoder = Encoder::new(mode as u8);
    encoder.stream(args);
    encoder.stream(item.clone());
    let (buf, tables) = encoder.finish();

    let test_mode = !matches!(mode, Mode::Instrument);
    let answer = match ffi::expand(&buf, test_mode) {
        Some(answer) => answer,
        None => return internal_failure("the expansion engine produced no answer", item),
    };
    match decode(&answer, &tables) {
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
