//! The token codec of `vesk-macros`: one expansion through the C++ core, with the attribute's
//! token streams encoded into one flat buffer and the core's answer decoded back into the
//! compiler's tokens.
//!
//! This is a crate of its own so that cargo compiles it beside the build script of
//! `vesk-macros`, before the C++ core is compiled, instead of after it with the macro crate;
//! the core's entry points reach it as function pointers.
//!
//! The layout is described in `core/src/host/codec.h` (in `vesk-macros`), and its numbers
//! are named in [`wire`] as they are there. Input trees are
//! numbered in pre-order across both streams, and their spans get numbers derived from that:
//! 0 is the call site, tree `n` has span `3n + 1`, a group's opening and closing delimiter
//! spans are `3n + 2` and `3n + 3`. The answer refers to an unchanged input tree, or to the
//! whole contents of an input group, by its number, so user tokens come back with their
//! exact text, span and hygiene.
//!
//! Like every proc macro's code, this crate is compiled without optimisation in a user's
//! debug build, so the code here avoids layers of small generic calls per token: bytes are
//! written and read by plain slice indexing, spans are not collected into a table, and
//! texts go straight into the buffer.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

mod bytes;
mod decode;
mod encode;
mod text_run;
pub mod wire;

/// The core's `extern "C"` entry point: `(input, len, &mut answer, &mut answer_len)`, 0 on
/// success.
pub type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> i32;
/// Releases an answer buffer of the core.
pub type Free = unsafe extern "C" fn(*mut u8);

/// The two entry points of a linked C++ core.
#[derive(Clone, Copy)]
pub struct Core {
    expand: Entry,
    free: Free,
}

impl Core {
    /// # Safety
    ///
    /// `expand` must read `len` bytes at `input` only, and on returning 0 leave in its two
    /// out-parameters either a null pointer or a buffer of that many initialised bytes that
    /// stays valid until it is passed to `free`. Neither may unwind.
    pub unsafe fn new(expand: Entry, free: Free) -> Core {
        Core { expand, free }
    }

    /// Runs the core on `input` and decodes its answer, or says why there is none.
    fn answer(self, input: &[u8], tables: &encode::Tables) -> Result<decode::Answer, String> {
        let mut out: *mut u8 = std::ptr::null_mut();
        let mut out_len: usize = 0;
        // SAFETY: `input` is valid for the call; the entry point keeps to the contract of
        // `Core::new`.
        let status = unsafe { (self.expand)(input.as_ptr(), input.len(), &mut out, &mut out_len) };
        if status != 0 || out.is_null() {
            return Err("the expansion engine produced no answer".into());
        }
        let release = Release { core: self, buf: out };
        // SAFETY: on success `out` holds `out_len` initialised bytes until `release` frees
        // them, after the last use of the slice.
        let answer = unsafe { std::slice::from_raw_parts(out, out_len) };
        let decoded = decode::decode(answer, tables);
        drop(release);
        decoded.map_err(|problem| format!("malformed answer buffer: {problem}"))
    }
}

/// Frees an answer buffer when dropped, so that a panic while decoding cannot leak it.
struct Release {
    core: Core,
    buf: *mut u8,
}

impl Drop for Release {
    fn drop(&mut self) {
        // SAFETY: the buffer came from the core's entry point and is freed exactly once.
        unsafe { (self.core.free)(self.buf) }
    }
}

/// One expansion: `mode` is the core's mode byte (`wire::mode::INSTRUMENT` for
/// `#[instrument]`).
pub fn expand(core: Core, mode: u8, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut encoder = encode::Encoder::new(mode);
    encoder.stream(args);
    encoder.stream(item.clone());
    let (input, tables) = encoder.finish();
    let problem = match core.answer(input.written(), &tables) {
        Ok(decode::Answer::Tokens(stream)) => return stream,
        Ok(decode::Answer::Failure(message)) => message,
        Err(problem) => problem,
    };
    // The core refuses input that the compiler cannot send; an IDE sends some while the user
    // types, and shows its own error there.
    if holds_recovered_delimiter(&tables.trees) {
        return item;
    }
    internal_failure(&problem, item)
}

/// Whether some input tree is a delimiter as punctuation: what rust-analyzer's token trees
/// make of a delimiter left unclosed (its opening one) or closing nothing, and what rustc
/// never sends.
fn holds_recovered_delimiter(trees: &[TokenTree]) -> bool {
    trees.iter().any(|tree| match tree {
        TokenTree::Punct(p) => matches!(p.as_char(), '(' | ')' | '[' | ']' | '{' | '}'),
        _ => false,
    })
}

/// A `compile_error!` naming the failure, followed by the user's item unchanged, so that
/// the rest of the crate still compiles.
fn internal_failure(message: &str, item: TokenStream) -> TokenStream {
    compile_error_then(&format!("internal error in #[instrument]: {message}"), item)
}

/// `::core::compile_error!{message}` at the call site, followed by `item` unchanged.
pub fn compile_error_then(message: &str, item: TokenStream) -> TokenStream {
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
            TokenTree::Literal(Literal::string(message)).into(),
        )),
    ]
    .into_iter()
    .collect();
    out.extend(item);
    out
}
