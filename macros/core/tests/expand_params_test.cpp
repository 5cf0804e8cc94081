// Parameter bindings: which identifiers a parameter list binds, how each written type is
// recorded, the `_self` renaming and the field value tokens with their spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attr/args.h"
#include "expand/params.h"
#include "expand_tokens_test_util.h"
#include "syntax_fragment.h"
#include "testing/test_arena.h"

namespace vesk::expand {
namespace {

using syntax::Role;
using syntax::testing::parse_all;
using tree_testing::reads_as;

// Checks parse_from_ty on single types and param_bindings on whole parameter lists, both starting
// from Rust source text. Text normally goes through parse_all; where a macro fragment has to be
// imitated, the tests lex the text, wrap token ranges in invisible groups and run the parser on
// the result by hand. Bindings are mostly compared after joined_fields has turned them into one
// comma-separated token stream, so a single expected string covers names, order and record kind at
// once. What that string cannot show, such as spans and the conditional flag, is read from the
// ParamBinding fields in the tests at the end.
struct TypeCase {
  const char* type;
  RecordType expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypeCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.type; }

class ParseFromTy : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ParseFromTy, JudgesTheWrittenType) {
  auto parsed = parse_all(GetParam().type, tree_testing::type_of);
  // A type text that does not parse stops the case here, before the missing node reaches the cast.
  ASSERT_TRUE(parsed.node);
  EXPECT_EQ(parse_from_ty(syntax::ast::Type::cast(parsed.node)), GetParam().expected) << GetParam().type;
}

// The rows pin down how far the judgement looks. References are peeled, so `&&mut str` comes down
// to `str` and is a Value, while `&[u8]` comes down to a slice and is Debug. Of a path only the
// last segment counts: `my::u8` is a Value whatever it names, `u8::Other` is not, and the argument
// of `Wrapping<MyType>` makes no difference. Parentheses are not peeled, so `(u8)` is Debug.
INSTANTIATE_TEST_SUITE_P(
    Types, ParseFromTy,
    ::testing::Values(
        TypeCase{"u64", RecordType::Value}, TypeCase{"bool", RecordType::Value},
        TypeCase{"f64", RecordType::Value}, TypeCase{"String", RecordType::Value},
        TypeCase{"&str", RecordType::Value}, TypeCase{"&mut String", RecordType::Value},
        TypeCase{"&'a str", RecordType::Value}, TypeCase{"&&mut str", RecordType::Value},
        TypeCase{"std::num::Wrapping<MyType>", RecordType::Value},
        TypeCase{"core::num::NonZeroUsize", RecordType::Value},
        TypeCase{"my::u8", RecordType::Value},
        TypeCase{"<T as Trait>::u8", RecordType::Value},
        TypeCase{"char", RecordType::Debug}, TypeCase{"Box<str>", RecordType::Debug},
        TypeCase{"Vec<u8>", RecordType::Debug}, TypeCase{"Option<u32>", RecordType::Debug},
        TypeCase{"u8::Other", RecordType::Debug}, TypeCase{"Str", RecordType::Debug},
        TypeCase{"(u8, u8)", RecordType::Debug}, TypeCase{"[u8; 4]", RecordType::Debug},
        TypeCase{"[u8]", RecordType::Debug}, TypeCase{"*const u8", RecordType::Debug},
        TypeCase{"fn(u8) -> u8", RecordType::Debug},
        TypeCase{"impl Display", RecordType::Debug}, TypeCase{"dyn Display", RecordType::Debug},
        TypeCase{"(u8)", RecordType::Debug}, TypeCase{"!", RecordType::Debug},
        TypeCase{"_", RecordType::Debug}, TypeCase{"ty!(u8)", RecordType::Debug},
        TypeCase{"&[u8]", RecordType::Debug}));

// A macro's `$t:ty` arrives in an invisible group: judged as the type inside it, also behind
// references and through several macros; inside generic arguments it changes nothing.
TEST(ParseFromTyFragments, LooksThroughInvisibleGroups) {
  struct Case {
    const char* type;
    // The outer list holds passes applied one after another, each pass a list of half-open token
    // ranges to wrap. A later pass counts a group made by an earlier one as a single token: for `&
    // mut String`, {2, 3} wraps `String`, and {0, 3} then wraps `&`, `mut` and that group.
    std::initializer_list<std::initializer_list<std::pair<size_t, size_t>>> wraps;
    RecordType expected;
  };
  // Ranges count lexed tokens, and `::` is two of them, so `std :: num :: NonZeroU8` has 3
  // identifiers and 4 colons and needs {0, 7} to be wrapped whole.
  const Case cases[] = {
      {"u32", {{{0, 1}}}, RecordType::Value},
      {"u32", {{{0, 1}}, {{0, 1}}}, RecordType::Value},
      {"& str", {{{1, 2}}}, RecordType::Value},
      {"& str", {{{0, 2}}}, RecordType::Value},
      {"& mut String", {{{2, 3}}, {{0, 3}}}, RecordType::Value},
      {"std :: num :: NonZeroU8", {{{0, 7}}}, RecordType::Value},
      {"Option < u32 >", {{{2, 3}}}, RecordType::Debug},
      {"Vec < u8 >", {{{0, 4}}}, RecordType::Debug},
      {"& [u8]", {{{1, 2}}}, RecordType::Debug},
  };
  for (const Case& c : cases) {
    host::TokenStream tokens = host::lex_tokens(c.type);
    // The result replaces the input, so the next pass indexes into the already wrapped stream and
    // nested groups come about.
    for (const auto& ranges : c.wraps) tokens = syntax::testing::wrap_fragments(tokens, ranges);
    syntax::ParseContext ctx(host::test_arena());
    syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
    const syntax::Node* ty = syntax::parse_type(s);
    // The parser must have used up the whole input. If it stopped after `Option` in `Option < u32
    // >`, the result would still be Debug and the case would pass for the wrong reason.
    ASSERT_TRUE(s.is_empty()) << c.type;
    EXPECT_EQ(parse_from_ty(syntax::ast::Type::cast(ty)), c.expected) << c.type;
  }
}

// A name of the value list records by value as the last segment of a path, alone or
// behind references; the match is on the whole identifier, case included.
TEST(ParseFromTyNames, TheLastSegmentMatchesAWholeName) {
  // ASSERT macros need a function returning void, so this lambda reports a parse failure with
  // EXPECT and then returns a fallback instead of casting a missing node.
  const auto record = [](const std::string& type) {
    auto parsed = parse_all(type, tree_testing::type_of);
    EXPECT_TRUE(parsed.node) << type;
    return parsed.node ? parse_from_ty(syntax::ast::Type::cast(parsed.node)) : RecordType::Debug;
  };
  // Looping over the list itself, not a copy, means a name added there is tested here without
  // further work.
  for (const host::Str name : VALUE_TYPE_NAMES) {
    const std::string n(name.begin(), name.end());
    EXPECT_EQ(record(n), RecordType::Value) << n;
    EXPECT_EQ(record("m::" + n), RecordType::Value) << n;
    EXPECT_EQ(record("&&mut m::" + n), RecordType::Value) << n;
    // For `u8` these two lines try `u8x` and `xu8`, which a prefix or suffix comparison would
    // wrongly accept.
    EXPECT_EQ(record(n + "x"), RecordType::Debug) << n;
    EXPECT_EQ(record("x" + n), RecordType::Debug) << n;
    // The listed name is now a leading segment, and only the last one, `Inner`, may decide.
    EXPECT_EQ(record(n + "::Inner"), RecordType::Debug) << n;
  }
  for (const char* other : {"U8", "STRING", "NonZero", "Bool", "Option<u8>", "[u8]"}) {
    EXPECT_EQ(record(other), RecordType::Debug) << other;
  }
}

// The signature `fn f(<params>)` parsed.
struct Signature {
  syntax::testing::Parsed parsed;
  // Nothing is checked here, so the tests assert parsed.node before they ask for the parameters.
  syntax::ast::ParamList params() const { return syntax::ast::Signature::cast(parsed.node).params(); }
};

// Adapter with the shape parse_all takes as its parser argument; the file's own parse_signature
// below takes text instead.
syntax::Node* signature_of(syntax::ParseStream& s) { return syntax::parse_signature(s); }

Signature parse_signature(const std::string& params) {
  return Signature{parse_all("fn f(" + params + ")", signature_of)};
}

// Renders the bindings in order as `a = a, b = ::vesk::field::debug(&b)`, with a comma before
// every entry but the first. No bindings give an empty stream, which matches the empty expected
// string. The default InstrumentArgs supply the crate path that the expected strings write as
// `::vesk`.
host::TokenStream joined_fields(const host::Vec<ParamBinding>& bindings) {
  host::TokenBuilder out(host::test_arena());
  for (size_t i = 0; i < bindings.size(); ++i) {
    if (i) out.push(host::TokenTree::punct(',', host::Spacing::Alone, host::Span::call_site()));
    out.append(bindings[i].field_value(host::test_arena(), attr::crate_path(host::test_arena(), attr::InstrumentArgs{})));
  }
  return out;
}

struct BindingCase {
  const char* params;
  const char* fields;  // the field value tokens of every binding, joined by `,`
};

// The parentheses keep the case with an empty parameter list visible in test output, as `()`.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << "(" << c.params << ")"; }

class ParamBindings : public ::testing::TestWithParam<BindingCase> {};

TEST_P(ParamBindings, BindsAndRecordsEachIdentifier) {
  Signature sig = parse_signature(GetParam().params);
  ASSERT_TRUE(sig.parsed.node);
  // The empty TypePath means that no self type is known, so `_self` keeps its name; the last row
  // of the table relies on this.
  EXPECT_TRUE(reads_as(joined_fields(param_bindings(host::test_arena(), sig.params(), syntax::ast::TypePath())), GetParam().fields))
      << GetParam().params;
}

// A name bound directly or behind `&` keeps the kind of the parameter's type, so `&x: &u32` gives
// `x = x`. Once a pattern destructures, its names are recorded with debug even if the elements are
// plain integers, as in `(a, b): (u32, u32)`. Nested alternatives are settled from the inside out:
// in `A(a, (B(b) | C(b, a))) | D(a)` the inner pair shares only `b`, so the first arm binds `a`
// and `b`, and the outer pair then shares only `a`.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ParamBindings,
    ::testing::Values(
        BindingCase{"", ""},
        BindingCase{"a: u64, b: &str, c: &mut String, d: String", "a = a, b = b, c = c, d = d"},
        BindingCase{"v: Vec<u8>, o: Option<u32>, t: (u8, u8), arr: [u8; 4], p: *const u8",
                    "v = ::vesk::field::debug(&v), o = ::vesk::field::debug(&o), "
                    "t = ::vesk::field::debug(&t), arr = ::vesk::field::debug(&arr), "
                    "p = ::vesk::field::debug(&p)"},
        BindingCase{"&self", "self = ::vesk::field::debug(&self)"},
        BindingCase{"&mut self, x: u8", "self = ::vesk::field::debug(&self), x = x"},
        BindingCase{"&'a self", "self = ::vesk::field::debug(&self)"},
        BindingCase{"mut self", "self = ::vesk::field::debug(&self)"},
        BindingCase{"self: Box<Self>", "self = ::vesk::field::debug(&self)"},
        BindingCase{"(a, b): (u32, u32)", "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"Point { x, y: py }: Point",
                    "x = ::vesk::field::debug(&x), py = ::vesk::field::debug(&py)"},
        BindingCase{"Point { x, .. }: Point", "x = ::vesk::field::debug(&x)"},
        BindingCase{"Point { ref x, y: mut py, .. }: Point",
                    "x = ::vesk::field::debug(&x), py = ::vesk::field::debug(&py)"},
        BindingCase{"&x: &u32", "x = x"},
        BindingCase{"&mut x: &mut u32", "x = x"},
        BindingCase{"&(a, b): &(u32, u32)", "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"&Point { x, .. }: &Point", "x = ::vesk::field::debug(&x)"},
        BindingCase{"Wrap(a, Inner { b, c: (d, &e) }): Wrap",
                    "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b), "
                    "d = ::vesk::field::debug(&d), e = ::vesk::field::debug(&e)"},
        BindingCase{"(a, ..): (u8, u8, u8)", "a = ::vesk::field::debug(&a)"},
        BindingCase{"mut n: i32", "n = n"},
        BindingCase{"ref r: u8, ref mut m: u8", "r = r, m = m"},
        // `@` binds the name and walks on into the pattern after it.
        BindingCase{"whole @ Some(inner): Option<u8>",
                    "whole = ::vesk::field::debug(&whole), inner = ::vesk::field::debug(&inner)"},
        BindingCase{"a @ b: u8", "a = a, b = b"},
        BindingCase{"_: u32, 1..=2: u8, m!(): u8, const { 1 }: u8", ""},
        // Parentheses keep the kind of what they hold; slices, `box` and the rest of a slice
        // destructure.
        BindingCase{"(x): u32, ((y)): &str, (&z): &u8", "x = x, y = y, z = z"},
        BindingCase{"[a, b]: [u8; 2]", "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"[first, .., last]: [u8; 4]",
                    "first = ::vesk::field::debug(&first), last = ::vesk::field::debug(&last)"},
        BindingCase{"[head, rest @ ..]: [u8; 3]",
                    "head = ::vesk::field::debug(&head), rest = ::vesk::field::debug(&rest)"},
        BindingCase{"&[ref a, ref mut b @ ..]: &[u8]",
                    "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"box b: Box<u8>, box (c, d): Box<(u8, u8)>",
                    "b = ::vesk::field::debug(&b), c = ::vesk::field::debug(&c), "
                    "d = ::vesk::field::debug(&d)"},
        // Or-patterns: the names that every alternative binds, in the first one's order.
        BindingCase{"(Ok(v) | Err(v)): Result<u8, u8>", "v = ::vesk::field::debug(&v)"},
        BindingCase{"(A(a, b) | B(b, a) | C { a, b, .. }): E",
                    "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"(A(a, b) | B(b)): E", "b = ::vesk::field::debug(&b)"},
        BindingCase{"(A(a, (B(b) | C(b, a))) | D(a)): E", "a = ::vesk::field::debug(&a)"},
        BindingCase{"(A(a, (B(b) | C(b))) | D(b, a)): E",
                    "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
        BindingCase{"(| x): u8", "x = x"},
        BindingCase{"a: u8, _: u8, b: char,", "a = a, b = ::vesk::field::debug(&b)"},
        BindingCase{"r#type: u8", "r#type = r#type"},
        BindingCase{"_self: &Self", "_self = ::vesk::field::debug(&_self)"}));

// A macro's `$p:pat` or `$p:pat_param` arrives in an invisible group: its bindings are
// recorded as if written out, with the kind of the parameter's type.
TEST(ParamBindingDetails, PatternFragmentsAreWalked) {
  struct Case {
    const char* params;
    // One pass only, unlike the wraps of the type cases. A parenthesised or bracketed pattern is a
    // single token tree, so {0, 1} covers all of `(_x, _y)`, while `& k` needs {0, 2}.
    std::initializer_list<std::pair<size_t, size_t>> wraps;  // in the parameter list
    const char* fields;
  };
  const Case cases[] = {
      {"(_x, _y): (u8, u8), j: u8", {{0, 1}},
       "_x = ::vesk::field::debug(&_x), _y = ::vesk::field::debug(&_y), j = j"},
      {"k: u8", {{0, 1}}, "k = k"},
      {"& k: & str", {{0, 2}}, "k = k"},
      {"[a, b]: [u8; 2]", {{0, 1}},
       "a = ::vesk::field::debug(&a), b = ::vesk::field::debug(&b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const host::TokenStream params =
        syntax::testing::wrap_fragments(host::lex_tokens(c.params), c.wraps);
    // An invisible group cannot be written as source text, so the signature is put together from
    // trees: `fn f` is lexed, and the wrapped parameters go inside a parenthesis group made by
    // hand.
    host::TokenBuilder item(host::test_arena());
    item.append(host::lex_tokens("fn f"));
    item.push(host::TokenTree::group(host::Delimiter::Parenthesis, params, host::Span::call_site()));
    syntax::ParseContext ctx(host::test_arena());
    syntax::ParseStream s(item, host::Span::call_site(), ctx);
    const syntax::ast::Signature sig = syntax::ast::Signature::cast(syntax::parse_signature(s));
    ASSERT_TRUE(sig && s.is_empty());
    EXPECT_TRUE(reads_as(
        joined_fields(param_bindings(host::test_arena(), sig.params(), syntax::ast::TypePath())),
        c.fields));
  }
}

TEST(ParamBindingDetails, SelfTypeShowsUnderscoreSelfAsSelf) {
  Signature sig = parse_signature("_self: &Self, _selfish: u8, x: u8");
  auto self_type = parse_all("Foo", tree_testing::type_of);
  ASSERT_TRUE(sig.parsed.node && self_type.node);
  // Passing a self type is what turns the renaming on. Only the exact name `_self` is affected:
  // `_selfish` stays as it is.
  const host::Vec<ParamBinding> bindings = param_bindings(host::test_arena(), sig.params(), syntax::ast::TypePath::cast(self_type.node));
  // The field is shown as `self`, but its value still reads `_self`, the variable that really
  // exists in the function.
  EXPECT_TRUE(reads_as(joined_fields(bindings),
                       "self = ::vesk::field::debug(&_self), _selfish = _selfish, x = x"));
  ASSERT_EQ(bindings.size(), 3u);
  // The new `self` takes the span of the `_self` identifier it stands for.
  EXPECT_EQ(bindings[0].user_name.span, bindings[0].real_name.span);
  EXPECT_TRUE(bindings[0].real_name.is_ident("_self"));
  EXPECT_EQ(bindings[0].record_type, RecordType::Debug);
}

// `#[cfg]` and `#[cfg_attr]` mark every binding of their parameter, also when a macro passed
// the attribute on (`#[$m]`, `#[$p(...)]`); other attributes do not.
TEST(ParamBindingDetails, ParametersUnderCfgAreConditional) {
  // Four parameters give five flags, because `(b, c)` yields two bindings that both take the mark
  // of their parameter. `cfg_attr` stands second there, after `allow`, so the position of the
  // attribute must not matter.
  Signature sig = parse_signature(
      "#[cfg(x)] a: u8, #[allow(unused)] #[cfg_attr(y, allow(unused))] (b, c): (u8, u8), "
      "#[allow(unused)] d: u8, e: u8");
  ASSERT_TRUE(sig.parsed.node);
  std::vector<bool> conditional;
  for (const ParamBinding& b : param_bindings(host::test_arena(), sig.params(), syntax::ast::TypePath())) {
    conditional.push_back(b.conditional);
  }
  EXPECT_EQ(conditional, (std::vector<bool>{true, true, true, false, false}));

  // `#[$m]` with `$m:meta` = `cfg(x)`, and `#[$p(x)]` with `$p:path` = `cfg`.
  host::TokenStream tokens = host::lex_tokens("fn f(#[cfg(x)] a: u8, #[cfg(x)] b: u8, c: u8)");
  // The trees are `fn`, `f` and the parenthesis group, hence index 2.
  const host::TokenTree& params = tokens[2];
  host::TokenBuilder inner(host::test_arena());
  for (size_t i = 0; i < params.stream.size(); ++i) {
    host::TokenTree t = params.stream[i];
    // Inside the parentheses `#` is 0 and its bracket group 1; after `a`, `:`, `u8` and the comma
    // come the second `#` at 6 and its group at 7.
    if (i == 1 || i == 7) {
      // `cfg(x)` is two trees, the identifier and its argument group, so an end of 2 takes both
      // and an end of 1 only the name.
      const size_t wrap_end = i == 1 ? 2 : 1;  // the whole `cfg(x)`, or just `cfg`
      t = host::TokenTree::group(host::Delimiter::Bracket,
                                 syntax::testing::wrap_fragments(t.stream, {{0, wrap_end}}),
                                 t.delim_span());
    }
    inner.push(std::move(t));
  }
  host::TokenBuilder item(host::test_arena());
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Trees are rebuilt, not edited in place: the parameter group is swapped for the new one with
    // the old delimiter spans, and the rest is copied.
    item.push(i == 2 ? host::TokenTree::group(host::Delimiter::Parenthesis, inner, params.delim_span())
                     : tokens[i]);
  }
  syntax::ParseContext ctx(host::test_arena());
  syntax::ParseStream s(item, host::Span::call_site(), ctx);
  const syntax::Node* fragment_sig = syntax::parse_signature(s);
  // The vector is reused, and the five flags of the first half would otherwise stay in front of
  // the three expected below.
  conditional.clear();
  for (const ParamBinding& b : param_bindings(host::test_arena(), syntax::ast::Signature::cast(fragment_sig).params(), syntax::ast::TypePath())) {
    conditional.push_back(b.conditional);
  }
  EXPECT_EQ(conditional, (std::vector<bool>{true, true, false}));
}

TEST(ParamBindingDetails, SpansOfIdentifiersAndWrittenTokens) {
  Signature sig = parse_signature("&mut self, v: Vec<u8>");
  ASSERT_TRUE(sig.parsed.node);
  const syntax::NodeRange params = sig.params()->nodes(Role::Param);
  ASSERT_EQ(params.size(), 2u);
  const host::Vec<ParamBinding> bindings = param_bindings(host::test_arena(), sig.params(), syntax::ast::TypePath());
  ASSERT_EQ(bindings.size(), 2u);

  // The receiver's `self` carries the span of the whole receiver (its first token, `&`).
  EXPECT_EQ(bindings[0].user_name.span, params[0]->first_span());
  // Makes sure the comparison above means something: it would also hold if both spans were merely
  // the call site.
  EXPECT_FALSE(bindings[0].user_name.span == host::Span::call_site());

  // `v = ::vesk::field::debug(&v)`: both `v` keep the pattern's span, the rest is call site.
  const host::TokenTree& pattern_ident = *params[1]->node(Role::Pat)->token(Role::Name);
  const host::TokenStream tokens = bindings[1].field_value(host::test_arena(), attr::crate_path(host::test_arena(), attr::InstrumentArgs{}));
  // The count is `v`, `=`, two colons, `vesk`, two colons, `field`, two colons, `debug` and the
  // argument group: 12 trees, with the group at index 11.
  ASSERT_EQ(tokens.size(), 12u);
  EXPECT_EQ(tokens[0].span, pattern_ident.span);
  // Starts at 1 because tree 0 is the user's `v`. The argument group itself is covered too, but
  // not its contents, which are checked separately below.
  for (size_t i = 1; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].span, host::Span::call_site()) << i;
  const host::TokenStream& call = tokens[11].stream;  // (&v)
  ASSERT_EQ(call.size(), 2u);
  EXPECT_EQ(call[0].span, host::Span::call_site());
  EXPECT_EQ(call[1].span, pattern_ident.span);
}

}  // namespace
}  // namespace vesk::expand
