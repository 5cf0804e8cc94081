//! Hands the item back untouched: the cost of the compiler's token bridge alone.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
