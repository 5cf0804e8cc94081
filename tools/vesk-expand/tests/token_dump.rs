//! A procedural macro that writes the tokens the compiler hands it, in the listing format
//! of `vesk-expand --token-list`, to the file named by `TOKEN_DUMP_OUT`. Built and used by
//! tools/test-extra/lexer-vs-compiler.sh to compare the lexer with the compiler.
extern crate proc_macro;

use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};

fn list(stream: TokenStream, depth: usize, out: &mut String) {
    for tree in stream {
        out.push_str(&"  ".repeat(depth));
        match tree {
            TokenTree::Ident(i) => out.push_str(&format!("ident {i}\n")),
            TokenTree::Literal(l) => out.push_str(&format!("literal {l}\n")),
            TokenTree::Punct(p) => {
                let spacing = if p.spacing() == Spacing::Joint { "joint" } else { "alone" };
                out.push_str(&format!("punct {} {spacing}\n", p.as_char()));
            }
            TokenTree::Group(g) => {
                let d = match g.delimiter() {
                    Delimiter::Parenthesis => "(",
                    Delimiter::Brace => "{",
                    Delimiter::Bracket => "[",
                    Delimiter::None => "none",
                };
                out.push_str(&format!("group {d}\n"));
                list(g.stream(), depth + 1, out);
                out.push_str(&format!("{}end {d}\n", "  ".repeat(depth)));
            }
        }
    }
}

#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    let mut out = String::new();
    list(input, 0, &mut out);
    let path = std::env::var("TOKEN_DUMP_OUT").expect("TOKEN_DUMP_OUT names the output file");
    std::fs::write(path, out).expect("the token listing is written");
    TokenStream::new()
}
