// The syntax tree: a concrete tree that keeps every token it was parsed from.
//
// A node has a kind and an ordered list of children; a child is either a token (identifier,
// punctuation, literal, or a whole token tree kept unparsed, such as a macro's arguments) or
// a node. Delimited groups are nodes of kind `Group` that remember their delimiter and spans.
// Printing walks the children in order, so a tree prints back to exactly the tokens, spans
// included, that it was parsed from; equality, copying and the visitor are generic too.
// Each child carries a role, by which the typed views (syntax/ast.h) find the parts of a node.
//
// Nodes and their child arrays live in the call's arena (host/arena.h): a node is made once,
// never freed on its own, and refers to its tokens, which stay where the input or a template
// put them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"
#include "host/str.h"
#include "host/token.h"
#include "syntax/keywords.h"

namespace vesk::syntax {

// What kind of node; the list, with the children each kind has, is node_kinds.def.
enum class Kind : uint16_t {
#define VESK_NODE_KIND(name, category) name,
#include "syntax/node_kinds.def"
#undef VESK_NODE_KIND
};

// The part of the grammar a kind belongs to, as node_kinds.def gives it.
enum class Category : uint8_t { Other, Type, Pat, Expr, Stmt, Item };

inline constexpr Category kCategories[] = {
#define VESK_NODE_KIND(name, category) Category::category,
#include "syntax/node_kinds.def"
#undef VESK_NODE_KIND
};

constexpr Category category(Kind k) { return kCategories[static_cast<size_t>(k)]; }
constexpr bool is_type(Kind k) { return category(k) == Category::Type; }
constexpr bool is_pat(Kind k) { return category(k) == Category::Pat; }
constexpr bool is_expr(Kind k) { return category(k) == Category::Expr; }

// What a child is to its parent. Tokens that only shape the syntax (punctuation, most
// keywords) have `None` or `Keyword`; the visitor never offers `Keyword` tokens as identifiers.
enum class Role : uint8_t {
  None,
  Keyword,   // a keyword or `_` token: `fn`, `let`, `mut`, `ref`, `async`, `move`, `as`, ...
  Name,      // the identifier naming the node: item, binding, segment, field, method, label
  Attr,      // an Attribute node
  Vis,       // a Visibility node
  Path,      // a Path node
  QSelf,     // a QSelf node
  Type,      // a type node
  Pat,       // a pattern node
  Expr,      // an expression node (the main one; see Func, Receiver, Lhs, Rhs, Cond, Else)
  Func,      // the callee of a call
  Lhs, Rhs,  // operands of binary, assignment, range, index and cast expressions
  Op,        // operator punctuation of unary, binary and compound assignment expressions
  Cond,      // the condition of `if` and `while`, the scrutinee of `match`
  Else,      // the `else` part: Block, ExprIf, or the diverging block of `let`-`else`
  Args,      // the argument Group of calls and method calls, a segment's generic arguments
  Block,     // a Block node
  Stmt,      // a statement node inside a Block
  Item,      // an item node
  Sig,       // a Signature node
  Generics,  // a GenericParams node
  Where,     // a WhereClause node
  Params,    // the parameter Group of a signature or the parameters of a closure
  Param,     // Receiver, FnArg, Variadic or ClosureParam
  Ret,       // a ReturnType node
  Lifetime,  // a Lifetime node
  Label,     // a Label node
  Lit,       // a literal token
  Abi,       // an Abi node
  Bound,     // a bound in a bound list
  Arm,       // a match Arm
  Field,     // FieldValue, FieldPat, FieldDef, Variant
  Member,    // the name or index of a field access, a field pattern or a field value
  Tokens,    // a token tree kept unparsed (macro arguments, attribute arguments)
  Init,      // the initializer of a `let` statement
  Guard,     // the guard of a match arm
  Rest,      // `..` with the base expression of a struct literal
  GenericParam,  // LifetimeParam, TypeParam or ConstParam in GenericParams / BoundLifetimes
  GenericArg,    // ConstArg, AssocType, AssocConst or Constraint in GenericArgs
  Predicate,     // a WherePredicate in a WhereClause
  Segment,       // a PathSegment in a Path
  Contents,      // the Group that holds a node's parts: a block's braces, a tuple's
                 // parentheses, an attribute's brackets, the invisible group of a fragment
  Inner,         // the `!` of an inner attribute
  Semi,          // the `;` that ends a statement
};

struct Node;

struct Child {
  Role role = Role::None;
  Node* node = nullptr;                    // set for a node child
  const host::TokenTree* token = nullptr;  // set for a token child (node == nullptr)

  bool is_node() const { return node != nullptr; }
  bool is_token() const { return node == nullptr; }
};

// The children of a node: one flat array, growing in the arena.
class Children {
 public:
  explicit Children(host::Arena& arena) : arena_(&arena) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Child& operator[](size_t i) { return data_[i]; }
  const Child& operator[](size_t i) const { return data_[i]; }
  Child* begin() { return data_; }
  Child* end() { return data_ + size_; }
  const Child* begin() const { return data_; }
  const Child* end() const { return data_ + size_; }
  Child& front() { return data_[0]; }
  const Child& front() const { return data_[0]; }
  Child& back() { return data_[size_ - 1]; }
  const Child& back() const { return data_[size_ - 1]; }

  void push_back(const Child& c) {
    if (size_ == cap_) grow(size_ + 1);
    data_[size_++] = c;
  }
  // Moves every child of `other` to the front, in order; `other` is left empty.
  void take_front(Children& other);
  // Moves every child of `other` to the end, in order; `other` is left empty.
  void take_back(Children& other);
  void erase(size_t i);
  void clear() { size_ = 0; }

  host::Arena& arena() const { return *arena_; }

 private:
  void grow(size_t at_least);

  host::Arena* arena_;
  Child* data_ = nullptr;
  uint32_t size_ = 0, cap_ = 0;
};

// The node children with one role, in order: a view that makes no list.
class NodeRange {
 public:
  class Iter {
   public:
    Iter(const Child* at, const Child* end, Role role) : at_(at), end_(end), role_(role) {
      settle();
    }
    const Node* operator*() const { return at_->node; }
    Iter& operator++() {
      ++at_;
      settle();
      return *this;
    }
    bool operator!=(const Iter& o) const { return at_ != o.at_; }

   private:
    void settle() {
      while (at_ != end_ && !(at_->role == role_ && at_->node)) ++at_;
    }
    const Child* at_;
    const Child* end_;
    Role role_;
  };

  NodeRange(const Children& children, Role role) : children_(&children), role_(role) {}
  Iter begin() const { return Iter(children_->begin(), children_->end(), role_); }
  Iter end() const { return Iter(children_->end(), children_->end(), role_); }
  bool empty() const { return !(begin() != end()); }
  size_t count() const;
  size_t size() const { return count(); }
  const Node* first() const { return empty() ? nullptr : *begin(); }
  const Node* front() const { return first(); }
  // The i-th node with the role (a walk from the first).
  const Node* operator[](size_t i) const;

 private:
  const Children* children_;
  Role role_;
};

struct Node {
  Node(host::Arena& arena, Kind k) : kind(k), children(arena) {}

  Kind kind;
  // Group nodes: the delimiter, the spans of the group, and the input tree it was parsed
  // from, which printing hands back unchanged when the contents print back unchanged.
  host::Delimiter delim = host::Delimiter::None;
  host::DelimSpan spans;
  const host::TokenTree* original = nullptr;
  Children children;

  host::Arena& arena() const { return children.arena(); }

  // Building. A null token or node adds nothing and gives false, so that a failed parse
  // passes straight on: `if (!n->add(Role::Type, parse_type(s))) return {};`.
  bool add(Role role, const host::TokenTree* token);
  bool add(Role role, Node* node);
  // A token made by the core, copied into the arena.
  void add(Role role, const host::TokenTree& token);

  // Looking up children by role; null when absent.
  const Node* node(Role role) const;
  Node* node(Role role);
  const host::TokenTree* token(Role role) const;
  // The Group child with delimiter `d`, null when absent.
  const Node* group(host::Delimiter d) const;
  // A token child with role Keyword that is this word.
  bool has_keyword(Word word) const;
  // Every node child with this role, in order.
  NodeRange nodes(Role role) const { return NodeRange(children, role); }

  // The first and last token of the node (call-site span when it has none).
  host::Span first_span() const;
  host::Span last_span() const;
  // The node's span: its first token's span joined to its last token's.
  host::Span span() const { return host::join(first_span(), last_span()); }
};

Node* make_node(host::Arena& arena, Kind k);
Node* make_group(host::Arena& arena, host::Delimiter d, host::DelimSpan spans);

// Printing: appends the node's tokens to `out` (testing/syntax_entries.h prints to a new
// stream).
void print(const Node& node, host::TokenBuilder& out);

// Printing into generated code, which the compiler parses again. A macro's fragment arrives
// in a none-delimited group, and the compiler keeps the group's meaning only while the tree
// it stands in is handed back unchanged: a none-delimited group that a macro emits does not
// group its contents. So `$e * 2` with `$e` = `1 + 2` would read as `1 + 2 * 2`. Printed
// here, such a group holding an expression becomes a parenthesised group carrying the
// group's spans; one holding a trait object or `impl Trait` with several bounds, which `&`
// or `*const` would otherwise take only the first of, becomes a parenthesised type, and one
// holding an or-pattern or a range pattern right after `&` a parenthesised pattern.
// Everything else prints as `print` prints it: other patterns, a const generic argument
// (where parentheses may not stand) and unparsed tokens, such as a macro's arguments. A
// group whose contents are unchanged is handed back as its input tree, fragments and all,
// since inside it the compiler still knows them for what they are (a `$s:stmt` followed by
// `;` stays a statement and an empty one, which regrouping could not say).
void print_regrouped(const Node& node, host::TokenBuilder& out);
host::TokenStream print_regrouped(const Node& node);

// Structural equality: kinds, roles, delimiters and token texts; spans play no part.
bool equal(const Node& a, const Node& b);

// Deep copy, in the node's arena.
Node* clone(const Node& node);

// A mutable visitor. `walk` visits every child of a node in order: identifier tokens that
// are not keywords go to `visit_ident`, type nodes to `visit_type`, other nodes are walked.
// Tokens kept unparsed (macro arguments) are not entered.
class VisitorMut {
 public:
  virtual ~VisitorMut() = default;
  // May point the child at another token.
  virtual void visit_ident(const host::TokenTree*& /*ident*/) {}
  // May replace the whole type; the default walks into it.
  virtual void visit_type(Node*& ty) { walk(*ty); }
  void walk(Node& node);
};

}  // namespace vesk::syntax
