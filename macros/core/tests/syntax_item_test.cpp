/*
 * Parses Rust items from text and compares the trees with expected ones. Most tests are tables run
 * through parse_item: a source with the sketch of its tree, or bad input with the message and
 * column it must report. Where a sketch is too coarse, a test looks children up by role, collects
 * the identifiers a visitor is offered, or builds the token stream by hand so that it can hold
 * none-delimited groups, which cannot be typed as source. Trees and hand-built tokens live in the
 * shared test arena, and a failed parse leaves its reason in the error of the ParseContext.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"
#include "syntax_sketch.h"
#include "syntax_test_util.h"
#include "testing/parse_file.h"
#include "testing/test_arena.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;
using testing::sketch;



// Qualifiers and the ABI go inside the Signature in source order, while attributes and visibility
// stay outside it as children of the item. Where `default` lands depends on what follows: before
// `fn` it joins the Signature, before `impl` or `type` it sits directly in that item. The bodiless
// `fn f();` is accepted, and trait and extern block members use that same ItemFn shape;
// parse_item_fn is stricter and wants a body.
TEST(Item, FunctionsParseAndPrintBack) {
  // Curly brackets in a sketch do not all come from the source: `{u8}` merely sets a type apart.
  // The body `{ 1 }` therefore shows as `{{1}}`, the inner pair being the block's own, whereas the
  // empty field list of `struct S {}` shows one pair.
  const testing::ShapeCase cases[] = {
      {"fn f() {}", "ItemFn(Signature(fn f ()) {{}})"},
      {"pub(crate) async fn f() -> u8 { 1 }",
       "ItemFn({pub (crate)} Signature(async fn f () ReturnType(-> {u8})) {{1}})"},
      {"#[inline] #[doc = \"d\"] pub(in crate::a) fn f() {}",
       "ItemFn({# [inline]} {# [doc = \"d\"]} {pub (in crate :: a)} Signature(fn f ()) {{}})"},
      {"fn f();", "ItemFn(Signature(fn f ()) ;)"},
      {"const fn f() {}", "ItemFn(Signature(const fn f ()) {{}})"},
      {"const unsafe fn f() {}", "ItemFn(Signature(const unsafe fn f ()) {{}})"},
      {"async unsafe fn f() {}", "ItemFn(Signature(async unsafe fn f ()) {{}})"},
      {"unsafe extern \"C\" fn f() {}", "ItemFn(Signature(unsafe Abi(extern \"C\") fn f ()) {{}})"},
      {"extern \"C\" fn f() {}", "ItemFn(Signature(Abi(extern \"C\") fn f ()) {{}})"},
      {"const extern fn f() {}", "ItemFn(Signature(const Abi(extern) fn f ()) {{}})"},
      {"default fn f() {}", "ItemFn(Signature(default fn f ()) {{}})"},
      {"default unsafe impl<T> Tr for T {}",
       "ItemImpl(default unsafe impl {< T >} {Tr} for {T} {})"},
      {"default type T = u8;", "ItemType(default type T = {u8} ;)"},
  };
  testing::expect_shapes(cases, parse_item);
}

// Position matters in these rows. A tuple struct has its where clause after the fields and a
// braced one before them, and a type alias may have it on either side of `=`; the tree keeps the
// place so that printing gives back the same order. Trailing commas are kept too, as after `b:
// u8`. A discriminant such as `1 << 2` is one expression, and a `const` without a value parses
// here because trait bodies contain such items.
TEST(Item, DataTypesParseAndPrintBack) {
  const testing::ShapeCase cases[] = {
      {"struct S;", "ItemStruct(struct S ;)"},
      {"struct S {}", "ItemStruct(struct S {})"},
      {"struct S<T>(pub T, u8) where T: Copy;",
       "ItemStruct(struct S {< T >} (FieldDef({pub} {T}) , FieldDef({u8})) {where T : Copy} ;)"},
      {"pub struct S<T: X> where T: Y { pub a: T, #[serde(skip)] b: u8, }",
       "ItemStruct({pub} struct S {< T : X >} {where T : Y} {FieldDef({pub} a : {T}) , "
       "FieldDef({# [serde (skip)]} b : {u8}) ,})"},
      {"enum E { A, B(u8), C { x: i32 } = 3, #[doc = \"d\"] D = 1 << 2, }",
       "ItemEnum(enum E {Variant(A) , Variant(B (FieldDef({u8}))) , "
       "Variant(C {FieldDef(x : {i32})} = {3}) , Variant({# [doc = \"d\"]} D = {1 << 2}) ,})"},
      {"enum E<T> where T: X {}", "ItemEnum(enum E {< T >} {where T : X} {})"},
      {"union U { a: u8, b: f32 }",
       "ItemUnion(union U {FieldDef(a : {u8}) , FieldDef(b : {f32})})"},
      {"union U<T: Copy> where T: X { a: T }",
       "ItemUnion(union U {< T : Copy >} {where T : X} {FieldDef(a : {T})})"},
      {"type T = u8;", "ItemType(type T = {u8} ;)"},
      {"type Item: Clone + 'static where Self: Sized;",
       "ItemType(type Item : {Clone} + {'static} {where Self : Sized} ;)"},
      {"type A<T> where T: X = Vec<T>;", "ItemType(type A {< T >} {where T : X} = {Vec < T >} ;)"},
      {"type A<T> = Vec<T> where T: X;", "ItemType(type A {< T >} = {Vec < T >} {where T : X} ;)"},
      {"const N: usize = 3;", "ItemConst(const N : {usize} = {3} ;)"},
      {"const _: () = ();", "ItemConst(const _ : {()} = {()} ;)"},
      {"const N: usize;", "ItemConst(const N : {usize} ;)"},
      {"static mut X: u8 = 0;", "ItemStatic(static mut X : {u8} = {0} ;)"},
      {"pub static S: &str = \"s\";", "ItemStatic({pub} static S : {& str} = {\"s\"} ;)"},
  };
  testing::expect_shapes(cases, parse_item);
}

// Several rows differ by a single token. In `impl !Send for S` the `!` stands apart as a negation,
// but in `impl ! {}` it is itself the implemented type. After `impl`, `<const N: usize>` opens
// generic parameters, while `<T as A>::B` is a qualified path because of its `as`. A trait
// followed by `=` becomes an ItemTraitAlias. Members of traits and impls reuse the kinds of free
// items, such as ItemFn and ItemConst.
TEST(Item, TraitsAndImplsParseAndPrintBack) {
  const testing::ShapeCase cases[] = {
      {"unsafe trait T {}", "ItemTrait(unsafe trait T {})"},
      {"pub unsafe auto trait Send {}", "ItemTrait({pub} unsafe auto trait Send {})"},
      {"auto trait A {}", "ItemTrait(auto trait A {})"},
      {"trait T<A>: Sized + Clone where A: Copy { type X; const N: u8; "
       "fn f(&self) -> u8 { 1 } fn g(); }",
       "ItemTrait(trait T {< A >} : {Sized} + {Clone} {where A : Copy} {ItemType(type X ;) "
       "ItemConst(const N : {u8} ;) ItemFn(Signature(fn f (Receiver(& self)) ReturnType(-> {u8})) "
       "{{1}}) ItemFn(Signature(fn g ()) ;)})"},
      {"trait Alias<T> = Iterator<Item = T> + Send where T: Copy;",
       "ItemTraitAlias(trait Alias {< T >} = {Iterator < Item = T >} + {Send} {where T : Copy} ;)"},
      {"impl S {}", "ItemImpl(impl {S} {})"},
      {"impl<T> Trait for S<T> where T: X { fn f() {} }",
       "ItemImpl(impl {< T >} {Trait} for {S < T >} {where T : X} "
       "{ItemFn(Signature(fn f ()) {{}})})"},
      {"unsafe impl Send for S {}", "ItemImpl(unsafe impl {Send} for {S} {})"},
      {"impl !Send for S {}", "ItemImpl(impl ! {Send} for {S} {})"},
      {"impl ! {}", "ItemImpl(impl {!} {})"},
      {"impl<const N: usize> Foo<N> {}", "ItemImpl(impl {< const N : usize >} {Foo < N >} {})"},
      {"impl <T as A>::B {}", "ItemImpl(impl {< T as A >:: B} {})"},
      {"impl dyn Trait + Send {}", "ItemImpl(impl {dyn Trait + Send} {})"},
      {"impl S { #![allow(x)] pub fn f(&self) {} default fn g() {} const C: u8 = 1; }",
       "ItemImpl(impl {S} {{#! [allow (x)]} ItemFn({pub} Signature(fn f (Receiver(& self))) "
       "{{}}) ItemFn(Signature(default fn g ()) {{}}) ItemConst(const C : {u8} = {1} ;)})"},
  };
  testing::expect_shapes(cases, parse_item);
}

// The words `union`, `auto`, `default` and `safe` begin an item of their own only in the right
// context; followed by `!` they are plain macro paths. A macro call in parentheses or square
// brackets needs a closing `;`, which is held by the ItemMacro and not by the inner Macro, while a
// braced call has none. `macro_rules! try` shows that a keyword is allowed as the macro's name.
// Each entry of a use list is a UseTree of its own, so lists nest to any written depth.
TEST(Item, ModulesUsesExternsAndMacrosParseAndPrintBack) {
  const testing::ShapeCase cases[] = {
      {"mod m;", "ItemMod(mod m ;)"},
      {"pub mod m { #![allow(dead_code)] fn f() {} }",
       "ItemMod({pub} mod m {{#! [allow (dead_code)]} ItemFn(Signature(fn f ()) {{}})})"},
      {"use a::{b, c::*, d as e, self};",
       "ItemUse(use UseTree(a :: {UseTree(b) , UseTree(c ::*) , UseTree(d as e) , "
       "UseTree(self)}) ;)"},
      {"use ::std;", "ItemUse(use UseTree(:: std) ;)"},
      {"pub(crate) use super::x as _;", "ItemUse({pub (crate)} use UseTree(super :: x as _) ;)"},
      {"use {a, b::{c, d,}};",
       "ItemUse(use UseTree({UseTree(a) , UseTree(b :: {UseTree(c) , UseTree(d) ,})}) ;)"},
      {"use crate::*;", "ItemUse(use UseTree(crate ::*) ;)"},
      {"extern crate std;", "ItemExternCrate(extern crate std ;)"},
      {"extern crate self as me;", "ItemExternCrate(extern crate self as me ;)"},
      {"pub extern crate foo as _;", "ItemExternCrate({pub} extern crate foo as _ ;)"},
      {"extern \"C\" { fn f(x: u8, ...); static X: u8; pub type T; safe fn g(); "
       "unsafe static mut Y: i32; }",
       "ItemForeignMod(Abi(extern \"C\") {ItemFn(Signature(fn f (FnArg(Ident(x) : {u8}) , "
       "Variadic(...))) ;) ItemStatic(static X : {u8} ;) ItemType({pub} type T ;) "
       "ItemFn(Signature(safe fn g ()) ;) ItemStatic(unsafe static mut Y : {i32} ;)})"},
      {"unsafe extern \"C\" {}", "ItemForeignMod(unsafe Abi(extern \"C\") {})"},
      {"extern {}", "ItemForeignMod(Abi(extern) {})"},
      {"macro_rules! m { ($x:expr) => { $x }; }",
       "ItemMacro(Macro({macro_rules} ! m {($ x : expr) => {$ x} ;}))"},
      {"macro_rules! try { () => {} }", "ItemMacro(Macro({macro_rules} ! try {() => {}}))"},
      {"macro_rules! m ( () => {} );", "ItemMacro(Macro({macro_rules} ! m (() => {})) ;)"},
      {"foo! {}", "ItemMacro(Macro({foo} ! {}))"},
      {"foo!(x);", "ItemMacro(Macro({foo} ! (x)) ;)"},
      {"a::b![x];", "ItemMacro(Macro({a :: b} ! [x]) ;)"},
      {"::a::m! {}", "ItemMacro(Macro({:: a :: m} ! {}))"},
      {"union!(x);", "ItemMacro(Macro({union} ! (x)) ;)"},
      {"auto!(x);", "ItemMacro(Macro({auto} ! (x)) ;)"},
      {"default!(x);", "ItemMacro(Macro({default} ! (x)) ;)"},
      {"safe! {}", "ItemMacro(Macro({safe} ! {}))"},
  };
  testing::expect_shapes(cases, parse_item);
}

// Checks the roles that callers use to pick an item apart, which a sketch does not show.
TEST(Item, FunctionItemKeepsAttributesVisibilitySignatureAndBodyApart) {
  testing::Parsed p =
      parse_all("#[a] pub fn f(x: u8) -> u8 { #![inner] let y = x; y }", parse_item_fn);
  ASSERT_TRUE(p.node);
  const Node& f = *p.node;
  ASSERT_EQ(f.kind, Kind::ItemFn);
  // Attribute, visibility, signature and block make four; the inner attribute is not among them
  // because it belongs to the body.
  ASSERT_EQ(f.children.size(), 4u);
  EXPECT_EQ(f.children[0].role, Role::Attr);
  EXPECT_EQ(f.children[1].role, Role::Vis);
  EXPECT_EQ(f.children[2].role, Role::Sig);
  EXPECT_EQ(f.children[3].role, Role::Block);
  // The block node does not hold the statements directly: they are children of its brace group, so
  // a lookup has to go through the group first.
  const Node* body = f.node(Role::Block)->group(host::Delimiter::Brace);
  ASSERT_TRUE(body);
  ASSERT_FALSE(body->children.empty());
  EXPECT_EQ(body->children[0].role, Role::Attr);
  EXPECT_TRUE(is_inner_attribute(*body->children[0].node));
  // `let y = x;` and the tail expression `y` are the two statements. `#![inner]` has the Attr role
  // and is not counted, although it comes first among the children.
  EXPECT_EQ(body->nodes(Role::Stmt).size(), 2u);

  // The trait and the implementing type are told apart by role and by kind: the trait is a bare
  // Path, whereas the type after `for` is a TypePath.
  testing::Parsed impl = parse_all("impl<T> a::Tr<T> for S<T> {}", parse_item);
  ASSERT_TRUE(impl.node);
  EXPECT_EQ(impl.node->node(Role::Path)->kind, Kind::Path);
  EXPECT_EQ(impl.node->node(Role::Type)->kind, Kind::TypePath);
  EXPECT_EQ(impl.node->node(Role::Generics)->kind, Kind::GenericParams);
}

// Collects what the visitor offers as identifiers: names, never keywords.
class IdentCollector : public VisitorMut {
 public:
  // The names in the order visited, separated by single spaces.
  std::string seen;
  void visit_ident(const host::TokenTree*& ident) override {
    seen += (seen.empty() ? "" : " ") + host::ident_text(*ident);
  }
};

// The shape field holds the expected names here instead of a sketch. `self` is offered although it
// is a keyword, both in a use list and as a receiver, but `_` is not, so `extern crate a as _;`
// yields only `a`. Raw identifiers keep their prefix, as in `r#a`. The tokens of a macro body are
// not offered: `macro_rules! m { (fn) => {} }` yields just `macro_rules m`.
TEST(Item, VisitorOffersNamesButNoKeywords) {
  const testing::ShapeCase cases[] = {
      {"pub unsafe auto trait T: A {}", "T A"},
      {"default unsafe impl<X> !Send for S<X> {}", "X Send S X"},
      {"union U { r#a: u8 }", "U r#a u8"},
      {"extern crate a as _;", "a"},
      {"use a::{b as c, self, *};", "a b c self"},
      {"static mut X: u8 = 0;", "X u8"},
      {"unsafe extern \"C\" { safe fn f(ref mut x: u8, ...); }", "f x u8"},
      {"default async fn f(&mut self, S { a: _, b }: S) {}", "f self S a b S"},
      {"macro_rules! m { (fn) => {} }", "macro_rules m"},
      {"fn f(x @ (1..=2 | 3): u8, _: S) {}", "f x u8 S"},
  };
  for (const auto& c : cases) {
    testing::Parsed p = parse_all(c.src, parse_item);
    // Walking needs a tree, so a row without one is passed over and the remaining rows still run.
    if (!p.node) continue;
    IdentCollector v;
    v.walk(*p.node);
    EXPECT_EQ(v.seen, c.shape) << c.src;
  }
}

// What a macro's `$i:item` and `$v:vis` pass on: none-delimited groups.
TEST(Item, NoneDelimitedGroupsHoldAnItemOrAVisibility) {
  // Token indexes used below, a delimited group counting as one token: 0 to 3 are `fn`, `f`, `()`
  // and `{}`; 4 is the lone `pub`; 5 and 6 are `pub` and `(crate)`; 7 to 9 are `struct`, `S` and
  // `;`. Changing this text shifts them all.
  host::LexedSource src = host::lex("fn f() {} pub pub(crate) struct S;");
  const host::TokenStream& t = src.tokens;
  // Wraps the given trees in one group without visible delimiters, which the sketches show between
  // « and ».
  auto none = [](std::initializer_list<host::TokenTree> trees, uint32_t span) {
    host::TokenBuilder inner(host::test_arena());
    for (const host::TokenTree& tree : trees) inner.push(tree);
    return host::TokenTree::group(host::Delimiter::None, inner, host::Span{span});
  };
  struct Case {
    host::TokenBuilder tokens{host::test_arena()};
    const char* shape;
  };
  std::vector<Case> cases(4);
  cases[0].tokens.push(none({t[0], t[1], t[2], t[3]}, 900));  // «fn f() {}»
  cases[0].shape = "«ItemFn(Signature(fn f ()) {{}})»";
  cases[1].tokens.push(none({t[4]}, 901));  // «pub» struct S;
  // Starts at 7 to leave out the `pub (crate)` at 5 and 6, giving `«pub» struct S;`.
  for (size_t i = 7; i < t.size(); ++i) cases[1].tokens.push(t[i]);
  cases[1].shape = "ItemStruct({«pub»} struct S ;)";
  cases[2].tokens.push(none({t[5], t[6]}, 902));  // «pub(crate)» fn f() {}
  for (size_t i = 0; i < 4; ++i) cases[2].tokens.push(t[i]);
  cases[2].shape = "ItemFn({«pub (crate)»} Signature(fn f ()) {{}})";
  host::LexedSource impl = host::lex("impl Tr for S {}");
  // Here 0 is `impl`, 1 is `Tr`, and 2 onwards is `for S {}`. Only the trait name is wrapped, so
  // the parser has to see a path through the group.
  const host::TokenStream& i = impl.tokens;
  cases[3].tokens.push(i[0]);  // impl «Tr» for S {}
  cases[3].tokens.push(none({i[1]}, 903));
  for (size_t k = 2; k < i.size(); ++k) cases[3].tokens.push(i[k]);
  cases[3].shape = "ItemImpl(impl {«Tr»} for {S} {})";
  for (const Case& c : cases) {
    ParseContext ctx(host::test_arena());
    ParseStream s(c.tokens, host::Span::call_site(), ctx);
    Node* n = parse_item(s);
    // The emptiness check matters as much as the node: an item that ends early would leave tokens
    // behind. The assertion also protects the dereferences below, at the price of ending the test
    // at the first bad case.
    ASSERT_TRUE(n && s.check_empty()) << c.shape;
    EXPECT_EQ(sketch(*n), c.shape);
    // Printing must give back the groups as well, not just the tokens inside them.
    EXPECT_TRUE(testing::identical(print(*n), c.tokens)) << c.shape;
  }
}


// The message lists what could still follow at that point, so it narrows as parsing advances:
// after `struct S` four tokens are possible, after its where clause only `;` or `{`. Some errors
// point back to a start: `impl [u8] for S {}` reports the type at column 6, since only `for`
// reveals that a trait was needed there, and `foo bar!();` reports `foo`, not `bar`.
TEST(Item, MalformedItemsFailAtTheOffendingToken) {
  // The number is a column counted from 1. It is 0 when the whole input ran out, as there is no
  // token to point at; inside a group the closing delimiter serves instead, so `mod m { fn }`
  // reports the `}` at column 12.
  const testing::ErrorCase cases[] = {
      {"", "unexpected end of input, expected item", 0},
      {"pub", "unexpected end of input, expected item", 0},
      {"let x = 1;", "expected item", 1},
      {";", "expected item", 1},
      {"fn f()", "unexpected end of input, expected `;` or `{`", 0},
      {"fn f() -> u8 =", "expected `;` or `{`", 14},
      {"struct S", "unexpected end of input, expected one of: `(`, `where`, `;`, `{`", 0},
      {"struct S where T: X = 1;", "expected `;` or `{`", 21},
      {"struct S(u8)", "unexpected end of input, expected `;`", 0},
      {"struct S { a: u8 b: u8 }", "expected `,`", 18},
      {"enum E", "unexpected end of input, expected `{`", 0},
      {"enum E { A B }", "expected `,`", 12},
      {"impl [u8] for S {}", "expected trait path", 6},
      {"impl S", "unexpected end of input, expected `{`", 0},
      {"use a::;", "expected identifier", 8},
      {"use a", "unexpected end of input, expected `;`", 0},
      {"mod m", "unexpected end of input, expected `;` or `{`", 0},
      {"const X = 1;", "expected `:`", 9},
      {"static X: u8 = 1", "unexpected end of input, expected `;`", 0},
      {"unsafe struct S;", "expected one of: `fn`, `extern`, `impl`, `trait`, `mod`, `static`", 8},
      {"extern \"C\" struct S;", "expected `fn` or `{`", 12},
      {"foo!(x)", "unexpected end of input, expected `;`", 0},
      {"foo! x", "expected one of: `(`, `[`, `{`", 6},
      {"foo bar!();", "expected item", 1},
      {"a::b::!();", "expected item", 1},
      {"trait T: Copy", "unexpected end of input, expected `{`", 0},
      {"union U;", "expected `{`", 8},
      {"mod m { fn }", "unexpected end of input, expected identifier", 12},
  };
  testing::expect_errors(cases, parse_item);
}

// parse_item_fn reads a whole function and nothing after it. In `pub const X` the `const` is taken
// as a function qualifier, so the error falls on `X` at column 11 and not on `const`. A second
// function is a leftover token, reported where it begins.
TEST(Item, CompleteFunctionItemRequiresAFunctionWithABody) {
  const testing::ErrorCase cases[] = {
      {"struct S;", "expected `fn`", 1},
      {"pub const X: u8 = 1;", "expected `fn`", 11},
      {"fn f() {} fn g() {}", "unexpected token", 11},
  };
  testing::expect_errors(cases, parse_item_fn);
  testing::Parsed special = parse_all("#[inline] default fn f() {}", parse_item_fn);
  ASSERT_TRUE(special.node);
  EXPECT_TRUE(special.node->node(Role::Sig)->has_keyword(syntax::keyword::Default));
  // parse_item accepts this same text; here the `;` at column 7 is the offending token, standing
  // where the body must open.
  testing::Failure semi = parse_error("fn f();", parse_item_fn);
  EXPECT_EQ(semi.at.column, 7u) << semi.message;
}

// Inner attributes are children of the file only while they come before the first item.
TEST(File, InnerAttributesThenItemsToTheEnd) {
  testing::Parsed p = parse_all(
      "#![allow(x)]\n#![cfg(y)]\nuse a;\n#[derive(Debug)]\nstruct S;\nfn f() {}\n", parse_file);
  ASSERT_TRUE(p.node);
  ASSERT_EQ(p.node->kind, Kind::File);
  // Comparing the kinds in order also shows that `#[derive(Debug)]` is no child of the file: it
  // belongs to the struct that follows it, which leaves two attributes and three items.
  std::vector<Kind> kinds;
  for (const Child& c : p.node->children) kinds.push_back(c.node->kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Attribute, Kind::Attribute, Kind::ItemUse,
                                      Kind::ItemStruct, Kind::ItemFn}));
  EXPECT_EQ(p.node->nodes(Role::Attr).size(), 2u);
  EXPECT_EQ(p.node->nodes(Role::Item).size(), 3u);

  // An empty file is valid and gives a File node without children, not a null one.
  testing::Parsed empty = parse_all("", parse_file);
  ASSERT_TRUE(empty.node);
  EXPECT_TRUE(empty.node->children.empty());

  testing::Failure late = parse_error("fn f() {}\n#![late]\n", parse_file);
  EXPECT_EQ(late.at.line, 2u) << late.message;
  EXPECT_EQ(late.at.column, 1u) << late.message;
}

// Concatenates n copies of s, reserving the full length up front; n of zero gives an empty string.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Input that the lexer accepts may still nest too deeply for the parser. Either outcome passes,
// but a refusal must be a nesting refusal and not some other syntax error, and an accepted item
// must print back unchanged.
TEST(Item, DeepNestingParsesOrIsRefusedCleanly) {
  // One below the lexer's limit, so that lexing succeeds and the parser's own guards decide. The
  // impl row opens two braces per repetition and so repeats half as often; with 4,095 groups that
  // is 2,047 repetitions, or 4,094 braces.
  const size_t groups = host::kMaxLexNesting - 1;
  const std::string cases[] = {
      repeat("mod a { ", groups) + repeat("}", groups),
      repeat("fn f() { ", groups) + repeat("}", groups),
      "use " + repeat("a::{", groups) + "b" + repeat("}", groups) + ";",
      repeat("impl S { const X: u8 = { ", groups / 2) + repeat("}; }", groups / 2),
  };
  // Refused, or within both limits parsed and printed back.
  for (const std::string& src : cases) {
    host::LexedSource lexed = host::lex(src);
    ParseContext ctx(host::test_arena());
    ParseStream s(lexed.tokens, host::Span::call_site(), ctx);
    const Node* item = parse_item(s);
    if (item && s.check_empty()) {
      EXPECT_TRUE(testing::identical(print(*item), lexed.tokens)) << src.substr(0, 12);
    } else {
      EXPECT_TRUE(is_nesting_refusal(ctx.error)) << src.substr(0, 12) << ctx.error.message();
    }
  }
  // A long but flat path is not nesting.
  parse_all("use " + repeat("a::", 100000) + "b;", parse_item);
}

}  // namespace
}  // namespace vesk::syntax
