// Typed views hold their promise for an empty view: every accessor is safe and gives an
// empty part. Each view is taken empty twice, cast from no node and from a node of another
// kind; under the sanitizers a dereference of the missing node fails the test.
#include <gtest/gtest.h>

#include "syntax/ast.h"
#include "syntax/parse.h"
#include "syntax_test_util.h"

namespace vesk::syntax::testing {
namespace {

namespace ast = syntax::ast;

// A node that no view below takes: a lifetime.
const Node* other_kind() {
  // The static local parses once, on the first call, and hands out the same node afterwards. If a
  // view for lifetimes is added to the test below, this has to become a node of some other kind.
  static const Node* node = parse_all("'a", parse_lifetime).node;
  return node;
}

// Runs `accessors` on V cast from nothing and from a node of another kind, each time after
// checking what every view has.
template <class V, class Accessors>
void for_empty(const char* name, Accessors accessors) {
  // The same expectations run for every view type, so only this trace tells which one a failure
  // belongs to.
  SCOPED_TRACE(name);
  // The cast gives both list elements the type `const Node*`; a bare `nullptr` would keep the loop
  // from deducing one type.
  for (const Node* node : {static_cast<const Node*>(nullptr), other_kind()}) {
    // For the second node the cast has to look at the kind and not just at the pointer: a view
    // that kept the lifetime would be true and would read its parts as if they were its own.
    const V v = V::cast(node);
    EXPECT_FALSE(v);
    EXPECT_EQ(v.node(), nullptr);
    // An empty view still has a usable span, the call site, so code that reports an error at a
    // part need not check first that the part is there.
    EXPECT_EQ(v.span().id, host::Span::call_site().id);
    // The expectations above are not fatal, so the accessors run even when one of them fails.
    accessors(v);
  }
}

// Besides being empty, the list must answer `first()` with an empty view instead of reading an
// element that does not exist.
template <class V>
void expect_no_nodes(ast::Nodes<V> nodes) {
  EXPECT_TRUE(nodes.empty());
  EXPECT_FALSE(nodes.first());
}

TEST(AstViews, EveryAccessorOfAnEmptyViewGivesAnEmptyPart) {
  // Were this null, the second round of `for_empty` would silently repeat the first, and the check
  // against a node of the wrong kind would be lost.
  ASSERT_NE(other_kind(), nullptr);
  // Views with an empty lambda are still tested: `for_empty` checks their cast, truth value, node
  // and span.
  for_empty<ast::Expr>("Expr", [](ast::Expr) {});
  for_empty<ast::Type>("Type", [](ast::Type) {});
  for_empty<ast::Pat>("Pat", [](ast::Pat) {});
  for_empty<ast::Stmt>("Stmt", [](ast::Stmt) {});
  // Accessors that return a pointer are compared with `nullptr`; those that return a view or a
  // flag are expected to be false.
  for_empty<ast::PathSegment>("PathSegment",
                              [](ast::PathSegment v) { EXPECT_EQ(v.name(), nullptr); });
  // `last_segment()` is asked separately from the list because the last element of an empty list
  // is an easy place to index out of range.
  for_empty<ast::Path>("Path", [](ast::Path v) {
    expect_no_nodes(v.segments());
    EXPECT_FALSE(v.last_segment());
  });
  // With no node there is no `!` to look for, so `is_inner()` has to settle on false, and the
  // token accessors give null.
  for_empty<ast::Attribute>("Attribute", [](ast::Attribute v) {
    EXPECT_FALSE(v.is_inner());
    EXPECT_FALSE(v.path());
    EXPECT_EQ(v.after_path(), nullptr);
    EXPECT_EQ(v.pound(), nullptr);
  });
  for_empty<ast::Visibility>("Visibility", [](ast::Visibility) {});
  for_empty<ast::TypePath>("TypePath", [](ast::TypePath v) { EXPECT_FALSE(v.path()); });
  for_empty<ast::TypeReference>("TypeReference",
                                [](ast::TypeReference v) { EXPECT_FALSE(v.referent()); });
  for_empty<ast::TypeGroup>("TypeGroup", [](ast::TypeGroup v) { EXPECT_FALSE(v.inner()); });
  for_empty<ast::ReturnType>("ReturnType", [](ast::ReturnType v) { EXPECT_FALSE(v.ty()); });
  // The binding's name is a token and comes back null, while the optional pattern after `@` is a
  // false view.
  for_empty<ast::PatIdent>("PatIdent", [](ast::PatIdent v) {
    EXPECT_EQ(v.name(), nullptr);
    EXPECT_FALSE(v.sub());
  });
  for_empty<ast::PatRef>("PatRef", [](ast::PatRef v) { EXPECT_FALSE(v.inner()); });
  for_empty<ast::PatBox>("PatBox", [](ast::PatBox v) { EXPECT_FALSE(v.inner()); });
  for_empty<ast::PatParen>("PatParen", [](ast::PatParen v) { EXPECT_FALSE(v.inner()); });
  for_empty<ast::PatGroup>("PatGroup", [](ast::PatGroup v) { EXPECT_FALSE(v.inner()); });
  for_empty<ast::PatSlice>("PatSlice", [](ast::PatSlice v) { expect_no_nodes(v.elems()); });
  for_empty<ast::PatOr>("PatOr", [](ast::PatOr v) { expect_no_nodes(v.alternatives()); });
  for_empty<ast::FieldPat>("FieldPat", [](ast::FieldPat v) { EXPECT_FALSE(v.pat()); });
  for_empty<ast::PatStruct>("PatStruct", [](ast::PatStruct v) { expect_no_nodes(v.fields()); });
  for_empty<ast::PatTuple>("PatTuple", [](ast::PatTuple v) { expect_no_nodes(v.elems()); });
  for_empty<ast::PatTupleStruct>("PatTupleStruct",
                                 [](ast::PatTupleStruct v) { expect_no_nodes(v.elems()); });
  // A block has two lists and a brace token, and each must notice the missing node on its own,
  // since callers may ask for them in any order.
  for_empty<ast::Block>("Block", [](ast::Block v) {
    EXPECT_EQ(v.braces(), nullptr);
    expect_no_nodes(v.inner_attrs());
    expect_no_nodes(v.stmts());
  });
  for_empty<ast::StmtExpr>("StmtExpr", [](ast::StmtExpr v) {
    EXPECT_FALSE(v.expr());
    EXPECT_EQ(v.semicolon(), nullptr);
  });
  for_empty<ast::StmtItem>("StmtItem", [](ast::StmtItem v) { EXPECT_EQ(v.item(), nullptr); });
  for_empty<ast::ExprPath>("ExprPath", [](ast::ExprPath v) { EXPECT_FALSE(v.path()); });
  for_empty<ast::ExprCall>("ExprCall", [](ast::ExprCall v) {
    EXPECT_FALSE(v.func());
    expect_no_nodes(v.args());
  });
  for_empty<ast::ExprAsync>("ExprAsync", [](ast::ExprAsync v) {
    expect_no_nodes(v.attrs());
    EXPECT_FALSE(v.block());
  });
  for_empty<ast::FnArg>("FnArg", [](ast::FnArg v) {
    expect_no_nodes(v.attrs());
    EXPECT_FALSE(v.pat());
    EXPECT_FALSE(v.ty());
  });
  // An empty parameter is not a receiver, so code that branches on `is_receiver()` takes the path
  // for ordinary parameters and must cope with empty parts there.
  for_empty<ast::Param>("Param", [](ast::Param v) {
    EXPECT_FALSE(v.is_receiver());
    expect_no_nodes(v.attrs());
  });
  for_empty<ast::ParamList>("ParamList", [](ast::ParamList v) { expect_no_nodes(v.params()); });
  for_empty<ast::GenericParam>("GenericParam",
                               [](ast::GenericParam v) { EXPECT_FALSE(v.is_type_param()); });
  for_empty<ast::GenericParams>("GenericParams",
                                [](ast::GenericParams v) { expect_no_nodes(v.params()); });
  // The flags come out false and the parts empty, so a missing signature looks like a function
  // that is neither const nor async and has no generics, parameters or return type.
  for_empty<ast::Signature>("Signature", [](ast::Signature v) {
    EXPECT_EQ(v.name(), nullptr);
    EXPECT_FALSE(v.is_const());
    EXPECT_FALSE(v.is_async());
    EXPECT_FALSE(v.generics());
    EXPECT_FALSE(v.params());
    EXPECT_FALSE(v.return_type());
  });
  for_empty<ast::ItemImpl>("ItemImpl", [](ast::ItemImpl v) { EXPECT_FALSE(v.self_type()); });
  for_empty<ast::ItemTrait>("ItemTrait", [](ast::ItemTrait v) { EXPECT_EQ(v.name(), nullptr); });
  // The outermost view comes last: an item that failed to parse can be cast and asked for its
  // signature or block without a null check in between.
  for_empty<ast::ItemFn>("ItemFn", [](ast::ItemFn v) {
    expect_no_nodes(v.attrs());
    EXPECT_FALSE(v.vis());
    EXPECT_FALSE(v.sig());
    EXPECT_FALSE(v.block());
  });
}

}  // namespace
}  // namespace vesk::syntax::testing
