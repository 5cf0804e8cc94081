//! Parses the item as a function with `syn` 2 and prints it back: the usual parsing stack.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn roundtrip(_args: TokenStream, item: TokenStream) -> TokenStream {
    let f = syn::parse_macro_input!(item as syn::ItemFn);
    quote::quote!(#f).into()
}
