//! Host binding of the `#[instrument]` attribute macro.
use proc_macro::TokenStream;

/// Instruments a function with a diagnostic span.
#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
