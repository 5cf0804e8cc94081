/*
 * Parses function signatures without their bodies and checks shape, roles and errors in turn. The
 * shape table compares the drawn tree for qualifiers, ABI, receivers, parameters and variadics,
 * with generics and types drawn as plain tokens. One larger signature is then taken apart by role,
 * from the signature node through the parameter group to the single parameters. The last table
 * pins the message and column for malformed input.
 */
#include <gtest/gtest.h>

#include "syntax/parse.h"
#include "syntax_sketch.h"
#include "syntax_test_util.h"

namespace vesk::syntax {
namespace {

using testing::parse_all;
using testing::parse_error;
using testing::sketch;


TEST(Signature, EveryFormParsesAndPrintsBack) {
  // The parameter parser has to look past the first token: `self` and `self: T` give a Receiver,
  // while `self::X: u8` is an ordinary argument whose pattern is a path. A variadic may stand bare
  // or behind a name, and then its pattern and colon are part of the Variadic node. A lifetime in
  // a receiver shows as `{'a}`, since it is a node of its own, whereas `&` and `mut` are direct
  // tokens.
  const testing::ShapeCase cases[] = {
      {"fn f()", "Signature(fn f ())"},
      {"fn r#match()", "Signature(fn r#match ())"},
      {"const fn f()", "Signature(const fn f ())"},
      {"async fn f()", "Signature(async fn f ())"},
      {"unsafe fn f()", "Signature(unsafe fn f ())"},
      {"safe fn f()", "Signature(safe fn f ())"},
      {"default async fn f()", "Signature(default async fn f ())"},
      {"extern fn f()", "Signature(Abi(extern) fn f ())"},
      {"const async unsafe extern \"C\" fn f()",
       "Signature(const async unsafe Abi(extern \"C\") fn f ())"},
      {"unsafe extern \"C\" fn printf(fmt: *const u8, ...)",
       "Signature(unsafe Abi(extern \"C\") fn printf (FnArg(Ident(fmt) : {* const u8}) , "
       "Variadic(...)))"},
      {"fn f(fmt: *const u8, args: ...)",
       "Signature(fn f (FnArg(Ident(fmt) : {* const u8}) , Variadic(Ident(args) : ...)))"},
      {"fn f(#[attr] ...)", "Signature(fn f (Variadic({# [attr]} ...)))"},
      {"fn f<'a, T: Copy>(x: &'a T) -> &'a T where T: Clone",
       "Signature(fn f {< 'a , T : Copy >} (FnArg(Ident(x) : {& 'a T})) ReturnType(-> {& 'a T}) "
       "{where T : Clone})"},
      {"fn f() -> impl Iterator<Item = u8>",
       "Signature(fn f () ReturnType(-> {impl Iterator < Item = u8 >}))"},
      {"fn f(self)", "Signature(fn f (Receiver(self)))"},
      {"fn f(mut self)", "Signature(fn f (Receiver(mut self)))"},
      {"fn f(&self)", "Signature(fn f (Receiver(& self)))"},
      {"fn f(&'a self)", "Signature(fn f (Receiver(& {'a} self)))"},
      {"fn f(&mut self)", "Signature(fn f (Receiver(& mut self)))"},
      {"fn f(&'a mut self)", "Signature(fn f (Receiver(& {'a} mut self)))"},
      {"fn f(self: Box<Self>)", "Signature(fn f (Receiver(self : {Box < Self >})))"},
      {"fn f(mut self: Pin<&mut Self>)",
       "Signature(fn f (Receiver(mut self : {Pin <& mut Self >})))"},
      {"fn f(#[cfg(a)] self, #[attr] x: u8,)",
       "Signature(fn f (Receiver({# [cfg (a)]} self) , FnArg({# [attr]} Ident(x) : {u8}) ,))"},
      {"fn f((a, b): (u8, u8), Point { x, .. }: Point, _: u8, &x: &u32, mut n: i32)",
       "Signature(fn f (FnArg(Tuple((Ident(a) , Ident(b))) : {(u8 , u8)}) , "
       "FnArg(Struct({Point} {FieldPat(Ident(x)) , Rest(..)}) : {Point}) , "
       "FnArg(Wild(_) : {u8}) , FnArg(Ref(& Ident(x)) : {& u32}) , FnArg(Ident(mut n) : {i32})))"},
      {"fn f(self::X: u8)", "Signature(fn f (FnArg(Path({self :: X}) : {u8})))"},
  };
  testing::expect_shapes(cases, parse_signature);
}

TEST(Signature, PartsCarryTheRolesCodeGenerationReads) {
  testing::Parsed p = parse_all(
      "async unsafe fn get<'a, T>(&'a mut self, key: &T, (a, b): (u8, u8)) -> Option<&'a T> "
      "where T: Eq",
      parse_signature);
  ASSERT_TRUE(p.node);
  const Node& sig = *p.node;
  EXPECT_TRUE(sig.has_keyword(syntax::keyword::Async));
  EXPECT_TRUE(sig.has_keyword(syntax::keyword::Unsafe));
  // The absent qualifier is checked too, so a has_keyword that answered true for anything would
  // not pass.
  EXPECT_FALSE(sig.has_keyword(syntax::keyword::Const));
  EXPECT_EQ(sig.token(Role::Name)->text, "get");
  ASSERT_TRUE(sig.node(Role::Generics));
  EXPECT_EQ(sig.node(Role::Generics)->kind, Kind::GenericParams);
  ASSERT_TRUE(sig.node(Role::Where));
  EXPECT_EQ(sig.node(Role::Where)->kind, Kind::WhereClause);
  ASSERT_TRUE(sig.node(Role::Ret));
  // Role::Ret gives the ReturnType node, which also holds the arrow; the type itself is one level
  // further down.
  EXPECT_EQ(sig.node(Role::Ret)->node(Role::Type)->kind, Kind::TypePath);

  const Node* params = sig.node(Role::Params);
  ASSERT_TRUE(params);
  ASSERT_EQ(params->kind, Kind::Group);
  const syntax::NodeRange ps = params->nodes(Role::Param);
  // The receiver has the same role as the other parameters and comes first, so a consumer must
  // look at the kind before it asks for a pattern or a type.
  ASSERT_EQ(ps.size(), 3u);
  ASSERT_EQ(ps[0]->kind, Kind::Receiver);
  // A receiver keeps `self` as its own name token and has its lifetime and `mut` beside it,
  // whereas a normal argument has its name inside the pattern, as with `key` below.
  EXPECT_EQ(ps[0]->token(Role::Name)->text, "self");
  EXPECT_TRUE(ps[0]->node(Role::Lifetime));
  EXPECT_TRUE(ps[0]->has_keyword(syntax::keyword::Mut));
  ASSERT_EQ(ps[1]->kind, Kind::FnArg);
  EXPECT_EQ(ps[1]->node(Role::Pat)->token(Role::Name)->text, "key");
  EXPECT_EQ(ps[1]->node(Role::Type)->kind, Kind::TypeReference);
  EXPECT_EQ(ps[2]->node(Role::Pat)->kind, Kind::PatTuple);
}


TEST(Signature, MalformedSignaturesFailAtTheOffendingToken) {
  // Qualifiers have a fixed order, so after `unsafe` the word `const` at column 8 is refused with
  // a request for `fn`. In `fn f(x)` the input ends inside the group, so the column is 7, that of
  // the `)`, while `fn f` ends at the top level and reports 0. One trailing comma is accepted, but
  // in `fn f(x: u8,,)` the second one, at column 12, stands where a pattern must begin. In `fn f()
  // x` the signature itself is complete and the leftover `x` is the error.
  const testing::ErrorCase cases[] = {
      {"fn", "unexpected end of input, expected identifier", 0},
      {"fn f", "unexpected end of input, expected `(`", 0},
      {"fn f[]", "expected `(`", 5},
      {"fn self()", "expected identifier, found keyword `self`", 4},
      {"async f()", "expected `fn`", 7},
      {"extern \"C\" f()", "expected `fn`", 12},
      {"unsafe const fn f()", "expected `fn`", 8},
      {"fn f(x)", "unexpected end of input, expected `:`", 7},
      {"fn f(x: u8 y: u8)", "expected `,`", 12},
      {"fn f(x: u8,,)", "expected pattern", 12},
      {"fn f() x", "unexpected token", 8},
  };
  testing::expect_errors(cases, parse_signature);
}

}  // namespace
}  // namespace vesk::syntax
