//! The compiler-facing side of `#[vesk::instrument]`.
//!
//! This crate only marshals: it encodes the attribute's argument tokens and the item's
//! tokens into one flat buffer, hands it to the C++ core through one `extern "C"` call,
//! and decodes the answer back into a `proc_macro::TokenStream`. Every decision about the
//! expansion is made in the core (`core/src`).

use proc_macro::TokenStream;

mod codec;
mod ffi;

/// Instruments a function: every call runs inside a `vesk` span named after the function,
/// with its arguments recorded as fields.
///
/// See the `vesk` crate's documentation for the arguments (`level`, `name`, `target`,
/// `parent`, `follows_from`, `skip`, `skip_all`, `fields`, `err`, `ret`).
#[proc_macro_attribute]
pub fn instrument(args: TokenStream, item: TokenStream) -> TokenStream {
    codec::expand(codec::Mode::Instrument, args, item)
}

/// Hands the item through the core as newly built tokens (tests of the token bridge).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __copy_through_core(args: TokenStream, item: TokenStream) -> TokenStream {
    codec::expand(codec::Mode::Copy, args, item)
}

/// Makes the core fail as an internal error would (tests of the failure path).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __core_internal_error(args: TokenStream, item: TokenStream) -> TokenStream {
    codec::expand(codec::Mode::InternalError, args, item)
}

/// Makes the core answer with a malformed buffer (tests of the decoder's checks).
#[cfg(feature = "test-hooks")]
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __core_malformed_output(args: TokenStream, item: TokenStream) -> TokenStream {
    codec::expand(codec::Mode::MalformedOutput, args, item)
}
