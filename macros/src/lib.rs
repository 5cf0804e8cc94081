//! The compiler-facing side of `#[vesk::instrument]`.
//!
//! This crate only marshals: the codec (`vesk-macros-codec`) encodes the attribute's
//! argument tokens and the item's tokens into one flat buffer, hands it to the C++ core
//! through one `extern "C"` call, and decodes the answer back into a
//! `proc_macro::TokenStream`. Every decision about the expansion is made in the core
//! (`core/src`), which `build.rs` compiles.

use proc_macro::TokenStream;
use vesk_macros_codec::expand;
use vesk_macros_codec::wire::mode;

mod ffi;

// The text below shows on this crate's own page only (`cfg(doc)` holds only while this
// crate is documented): `vesk` re-exports the attribute with its own, full text, which
// rustdoc would otherwise follow with this one.
#[cfg_attr(
    doc,
    doc = "Instruments a function: every call runs inside a `vesk` span named after the \
           function, with its arguments recorded as fields. On an impl block or a trait, \
           it instruments every function with a body inside.\n\n\
           Use it as `vesk::instrument`, through the crate `vesk`, where its arguments \
           (`level`, `name`, `target`, `parent`, `follows_from`, `skip`, `skip_all`, \
           `fields`, `err`, `ret`, `crate`) are documented."
)]
#[proc_macro_attribute]
pub fn instrument(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::core(), mode::INSTRUMENT, args, item)
}

#[cfg_attr(
    doc,
    doc = "Marks a function inside an impl block or a trait under `#[instrument]` as one to \
           leave as written. Anywhere else it is an error.\n\n\
           Use it as `vesk::skip_instrument`, through the crate `vesk`, where it is documented."
)]
#[proc_macro_attribute]
pub fn skip_instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    // An instrumented block takes its markers away before the compiler sees them, so a
    // marker that is expanded was put where it does nothing: `compile_error!` at the
    // attribute, then the item unchanged.
    let message = if instrumented_by_block(&item) {
        "this function is instrumented by its block already: to leave it as written, write \
         its marker as the block knows it, `skip_instrument`, `vesk::skip_instrument` or \
         `::vesk::skip_instrument` (`path::skip_instrument` with the block's `crate = path`)"
    } else {
        "`#[skip_instrument]` does nothing here: it marks a function inside an impl block or a \
         trait under `#[instrument]` as one not to instrument"
    };
    vesk_macros_codec::compile_error_then(message, item)
}

/// Hands the item through the core as newly built tokens (tests of the token bridge).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __copy_through_core(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::test_core(), mode::COPY, args, item)
}

/// Hands the item through the core as newly built tokens at the call site, which the core
/// sends as source text where it can (tests of the token bridge).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __copy_at_call_site(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::test_core(), mode::COPY_AT_CALL_SITE, args, item)
}

/// Makes the core fail as an internal error would (tests of the failure path).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __core_internal_error(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::test_core(), mode::INTERNAL_ERROR, args, item)
}

/// Makes the core answer with a malformed buffer (tests of the decoder's checks).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __core_malformed_output(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::test_core(), mode::MALFORMED_OUTPUT, args, item)
}

/// Parses the item as a function with the core's parser and prints it back (benchmarks).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __reparse_in_core(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(ffi::test_core(), mode::REPARSE, args, item)
}

/// Describes its input token by token (kind, text, spacing, delimiter) as a string literal,
/// so tests can compare token streams exactly.
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro]
pub fn __describe_tokens(input: TokenStream) -> TokenStream {
    fn describe(stream: TokenStream, out: &mut String) {
        for tree in stream {
            match tree {
                proc_macro::TokenTree::Group(g) => {
                    out.push_str(&format!("Group({:?})[", g.delimiter()));
                    describe(g.stream(), out);
                    out.push_str("] ");
                }
                proc_macro::TokenTree::Ident(i) => out.push_str(&format!("Ident({i}) ")),
                proc_macro::TokenTree::Punct(p) => {
                    out.push_str(&format!("Punct({}{:?}) ", p.as_char(), p.spacing()))
                }
                proc_macro::TokenTree::Literal(l) => out.push_str(&format!("Literal({l}) ")),
            }
        }
    }
    let mut text = String::new();
    describe(input, &mut text);
    proc_macro::TokenTree::Literal(proc_macro::Literal::string(&text)).into()
}

/// Lists the span of every tree of its input, in pre-order, as a string literal (a group's
/// whole span; a group the core builds anew has no delimiter spans of its own), so tests
/// can check that tokens come back from the core with the spans they went in with.
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro]
pub fn __describe_spans(input: TokenStream) -> TokenStream {
    fn describe(stream: TokenStream, out: &mut String) {
        for tree in stream {
            out.push_str(&format!("{:?} ", tree.span()));
            if let proc_macro::TokenTree::Group(g) = tree {
                describe(g.stream(), out);
            }
        }
    }
    let mut text = String::new();
    describe(input, &mut text);
    proc_macro::TokenTree::Literal(proc_macro::Literal::string(&text)).into()
}

/// Whether `item` is a function that an instrumented block instrumented and handed on with
/// an attribute the block did not know, such as this marker under another name: the block
/// puts `const __VESK_INSTRUMENTED_BY_ITS_BLOCK: () = ();` first in its body
/// (`macros/core/src/entry/block.cpp`).
fn instrumented_by_block(item: &TokenStream) -> bool {
    use proc_macro::{Delimiter, TokenTree};
    let Some(TokenTree::Group(body)) = item.clone().into_iter().last() else { return false };
    if body.delimiter() != Delimiter::Brace {
        return false;
    }
    let mut tokens = body.stream().into_iter();
    let mut is_ident =
        |text: &str| matches!(tokens.next(), Some(TokenTree::Ident(i)) if i.to_string() == text);
    is_ident("const") && is_ident("__VESK_INSTRUMENTED_BY_ITS_BLOCK")
}
