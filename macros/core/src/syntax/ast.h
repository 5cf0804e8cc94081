// Typed views over the syntax tree: a class per kind of node that code generation reads,
// with one accessor per part, found by the part's role (node_kinds.def gives each kind's
// children and roles).
//
// A view holds a pointer to its node, null when the node is absent or of another kind, so
// that one test both finds a part and checks its shape:
//
//   if (ast::ExprCall call = ast::ExprCall::cast(expr)) { ... call.func() ... }
//
// Every accessor of an empty view is safe and gives an empty view, an empty range, a null
// token, false, or the call site for a span, so a chain needs one test at its end:
// `fn.sig().params()`. Only `*` and `->`, which reach the node itself, need a view that
// holds one; tests/syntax_ast_test.cpp calls every accessor of every view on an empty one.
// Views only read; the tree is changed through its nodes (syntax::VisitorMut).
#pragma once

#include "host/str.h"
#include "host/token.h"
#include "syntax/node.h"

namespace vesk::syntax::ast {

// What every view has: its node, null when empty.
class View {
 public:
  explicit operator bool() const { return node_ != nullptr; }
  const Node* node() const { return node_; }
  const Node& operator*() const { return *node_; }
  const Node* operator->() const { return node_; }
  // The span of the node's tokens; the call site for an empty view.
  host::Span span() const { return node_ ? node_->span() : host::Span::call_site(); }

 protected:
  View() = default;
  explicit View(const Node* node) : node_(node) {}
  const Node* child(Role role) const { return node_ ? node_->node(role) : nullptr; }
  const host::TokenTree* token(Role role) const { return node_ ? node_->token(role) : nullptr; }
  bool has_keyword(Word word) const { return node_ && node_->has_keyword(word); }
  // The Group that holds the node's parts (Role::Contents).
  const Node* contents() const { return child(Role::Contents); }

  const Node* node_ = nullptr;
};

// The node children of `parent` with one role, each as a view of type V (an empty view for
// a child of another kind), in order.
template <class V>
class Nodes {
 public:
  // NodeRange's walk, each node seen through V.
  class Iter {
   public:
    explicit Iter(NodeRange::Iter at) : at_(at) {}
    V operator*() const { return V::cast(*at_); }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iter& o) const { return at_ != o.at_; }

   private:
    NodeRange::Iter at_;
  };

  Nodes() = default;
  Nodes(const Node* parent, Role role) : parent_(parent), role_(role) {}
  Iter begin() const {
    return parent_ ? Iter(NodeRange(parent_->children, role_).begin()) : end();
  }
  Iter end() const {
    const Child* end = parent_ ? parent_->children.end() : nullptr;
    return Iter(NodeRange::Iter(end, end, role_));
  }
  bool empty() const { return !(begin() != end()); }
  // The first child, an empty view when there is none.
  V first() const { return empty() ? V() : *begin(); }

 private:
  const Node* parent_ = nullptr;
  Role role_ = Role::None;
};

// A view of one kind of node; `Self` is the view class.
template <class Self, Kind K>
class Of : public View {
 public:
  static constexpr Kind kKind = K;
  static Self cast(const Node* node) {
    Self v;
    if (node && node->kind == K) v.node_ = node;
    return v;
  }
};

// A view of any node of one category.
template <class Self, Category C>
class AnyOf : public View {
 public:
  static Self cast(const Node* node) {
    Self v;
    if (node && category(node->kind) == C) v.node_ = node;
    return v;
  }
};

class Expr : public AnyOf<Expr, Category::Expr> {};
class Type : public AnyOf<Type, Category::Type> {};
class Pat : public AnyOf<Pat, Category::Pat> {};
class Stmt : public AnyOf<Stmt, Category::Stmt> {};

// --- shared pieces -----------------------------------------------------------------------

class PathSegment : public Of<PathSegment, Kind::PathSegment> {
 public:
  const host::TokenTree* name() const { return token(Role::Name); }
};

class Path : public Of<Path, Kind::Path> {
 public:
  Nodes<PathSegment> segments() const { return {node_, Role::Segment}; }
  PathSegment last_segment() const;
};

class Attribute : public Of<Attribute, Kind::Attribute> {
 public:
  // `#![...]` rather than `#[...]`.
  bool is_inner() const { return token(Role::Inner) != nullptr; }
  // The attribute's path, also when a macro passed it on as `#[$m]` (`$m:meta`) or
  // `#[$p(...)]` (`$p:path`), where invisible groups hold the contents or the path.
  Path path() const;
  // What follows the path, found as the path is: the delimited group of `#[path(...)]`, or
  // the `=` of `#[path = value]`; null for a bare path.
  const host::TokenTree* after_path() const;
  // The `#`, the attribute's first token.
  const host::TokenTree* pound() const;
};

class Visibility : public Of<Visibility, Kind::Visibility> {};

// --- types -------------------------------------------------------------------------------

class TypePath : public Of<TypePath, Kind::TypePath> {
 public:
  Path path() const { return Path::cast(child(Role::Path)); }
};

class TypeReference : public Of<TypeReference, Kind::TypeReference> {
 public:
  Type referent() const { return Type::cast(child(Role::Type)); }
};

// A macro's `$t:ty` fragment: an invisible group holding one type.
class TypeGroup : public Of<TypeGroup, Kind::TypeGroup> {
 public:
  Type inner() const;
};

class ReturnType : public Of<ReturnType, Kind::ReturnType> {
 public:
  Type ty() const { return Type::cast(child(Role::Type)); }
};

// --- patterns ----------------------------------------------------------------------------

class PatIdent : public Of<PatIdent, Kind::PatIdent> {
 public:
  const host::TokenTree* name() const { return token(Role::Name); }
  // The pattern after `@`, if any.
  Pat sub() const { return Pat::cast(child(Role::Pat)); }
};

class PatRef : public Of<PatRef, Kind::PatRef> {
 public:
  Pat inner() const { return Pat::cast(child(Role::Pat)); }
};

class PatBox : public Of<PatBox, Kind::PatBox> {
 public:
  Pat inner() const { return Pat::cast(child(Role::Pat)); }
};

// `(p)` and, for a macro's `$p:pat`, an invisible group holding one pattern.
class PatParen : public Of<PatParen, Kind::PatParen> {
 public:
  Pat inner() const { return Nodes<Pat>(contents(), Role::Pat).first(); }
};

class PatGroup : public Of<PatGroup, Kind::PatGroup> {
 public:
  Pat inner() const { return Nodes<Pat>(contents(), Role::Pat).first(); }
};

class PatSlice : public Of<PatSlice, Kind::PatSlice> {
 public:
  Nodes<Pat> elems() const { return {contents(), Role::Pat}; }
};

class PatOr : public Of<PatOr, Kind::PatOr> {
 public:
  Nodes<Pat> alternatives() const { return {node_, Role::Pat}; }
};

class FieldPat : public Of<FieldPat, Kind::FieldPat> {
 public:
  Pat pat() const { return Pat::cast(child(Role::Pat)); }
};

class PatStruct : public Of<PatStruct, Kind::PatStruct> {
 public:
  Nodes<FieldPat> fields() const { return {contents(), Role::Field}; }
};

// `(a, b)` and `S(a, b)`: patterns in parentheses.
class PatTuple : public Of<PatTuple, Kind::PatTuple> {
 public:
  Nodes<Pat> elems() const { return {contents(), Role::Pat}; }
};

class PatTupleStruct : public Of<PatTupleStruct, Kind::PatTupleStruct> {
 public:
  Nodes<Pat> elems() const { return {contents(), Role::Pat}; }
};

// --- statements and blocks ---------------------------------------------------------------

class Block : public Of<Block, Kind::Block> {
 public:
  // The brace Group: its spans are the body's braces.
  const Node* braces() const { return contents(); }
  Nodes<Attribute> inner_attrs() const { return {contents(), Role::Attr}; }
  Nodes<Stmt> stmts() const { return {contents(), Role::Stmt}; }
};

class StmtExpr : public Of<StmtExpr, Kind::StmtExpr> {
 public:
  Expr expr() const { return Expr::cast(child(Role::Expr)); }
  // The `;` that ends the statement, null when it has none.
  const host::TokenTree* semicolon() const { return token(Role::Semi); }
};

class StmtItem : public Of<StmtItem, Kind::StmtItem> {
 public:
  // An item node, or the invisible Group in which a macro passed one on (`$i:item`).
  const Node* item() const { return child(Role::Item); }
};

// --- expressions -------------------------------------------------------------------------

class ExprPath : public Of<ExprPath, Kind::ExprPath> {
 public:
  Path path() const { return Path::cast(child(Role::Path)); }
};

class ExprCall : public Of<ExprCall, Kind::ExprCall> {
 public:
  Expr func() const { return Expr::cast(child(Role::Func)); }
  Nodes<Expr> args() const { return {child(Role::Args), Role::Expr}; }
};

class ExprAsync : public Of<ExprAsync, Kind::ExprAsync> {
 public:
  Nodes<Attribute> attrs() const { return {node_, Role::Attr}; }
  Block block() const { return Block::cast(child(Role::Block)); }
};

// --- functions ---------------------------------------------------------------------------

class FnArg : public Of<FnArg, Kind::FnArg> {
 public:
  Nodes<Attribute> attrs() const { return {node_, Role::Attr}; }
  Pat pat() const { return Pat::cast(child(Role::Pat)); }
  Type ty() const { return Type::cast(child(Role::Type)); }
};

// A parameter of a signature: a receiver (`&self`, ...), an FnArg or a variadic `...`.
class Param : public View {
 public:
  static Param cast(const Node* node) {
    Param v;
    if (node && (node->kind == Kind::Receiver || node->kind == Kind::FnArg ||
                 node->kind == Kind::Variadic)) {
      v.node_ = node;
    }
    return v;
  }
  bool is_receiver() const { return node_ && node_->kind == Kind::Receiver; }
  Nodes<Attribute> attrs() const { return {node_, Role::Attr}; }
};

// The parenthesis Group of a signature: its parameters (Param) and commas.
class ParamList : public View {
 public:
  static ParamList cast(const Node* node) {
    ParamList v;
    if (node && node->kind == Kind::Group && node->delim == host::Delimiter::Parenthesis) {
      v.node_ = node;
    }
    return v;
  }
  Nodes<Param> params() const { return {node_, Role::Param}; }
};

// A lifetime, type or const parameter of GenericParams.
class GenericParam : public View {
 public:
  static GenericParam cast(const Node* node) {
    GenericParam v;
    if (node && (node->kind == Kind::LifetimeParam || node->kind == Kind::TypeParam ||
                 node->kind == Kind::ConstParam)) {
      v.node_ = node;
    }
    return v;
  }
  bool is_type_param() const { return node_ && node_->kind == Kind::TypeParam; }
};

class GenericParams : public Of<GenericParams, Kind::GenericParams> {
 public:
  Nodes<GenericParam> params() const { return {node_, Role::GenericParam}; }
};

class Signature : public Of<Signature, Kind::Signature> {
 public:
  const host::TokenTree* name() const { return token(Role::Name); }
  bool is_const() const { return has_keyword(keyword::Const); }
  bool is_async() const { return has_keyword(keyword::Async); }
  GenericParams generics() const { return GenericParams::cast(child(Role::Generics)); }
  ParamList params() const { return ParamList::cast(child(Role::Params)); }
  // The declared return type, an empty view when there is none.
  Type return_type() const { return ReturnType::cast(child(Role::Ret)).ty(); }
};

// An impl block, or a trait definition: their heads (syntax::parse_item_block_head).
class ItemImpl : public Of<ItemImpl, Kind::ItemImpl> {
 public:
  Type self_type() const { return Type::cast(child(Role::Type)); }
};

class ItemTrait : public Of<ItemTrait, Kind::ItemTrait> {
 public:
  const host::TokenTree* name() const { return token(Role::Name); }
};

class ItemFn : public Of<ItemFn, Kind::ItemFn> {
 public:
  // The attributes written before the item; inner ones are the block's.
  Nodes<Attribute> attrs() const { return {node_, Role::Attr}; }
  Visibility vis() const { return Visibility::cast(child(Role::Vis)); }
  Signature sig() const { return Signature::cast(child(Role::Sig)); }
  // The body, an empty view for a declaration ending in `;`.
  Block block() const { return Block::cast(child(Role::Block)); }
};

}  // namespace vesk::syntax::ast
