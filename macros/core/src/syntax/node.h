// The syntax tree: a concrete tree that keeps every token it was parsed from.
//
// A node has a kind and an ordered list of children; a child is either a token (identifier,
// punctuation, literal, or a whole token tree kept unparsed, such as a macro's arguments) or
// a node. Delimited groups are nodes of kind `Group` that remember their delimiter and spans.
// Printing walks the children in order, so a tree prints back to exactly the tokens, spans
// included, that it was parsed from; equality, copying and the visitor are generic too.
// Each child carries a role, which typed accessors use to find the parts of a node.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/token.h"

namespace vesk::syntax {

enum class Kind : uint16_t {
  Group,  // a delimited group; see Node::delim and Node::spans

  // shared pieces
  Attribute,      // `#` [`!`] Group[bracket] holding Path and raw tokens
  Visibility,     // possibly without children (the empty visibility)
  Lifetime,       // `'` (joint) Name
  Label,          // Lifetime `:`
  Abi,            // `extern` [Lit]
  Macro,          // Path `!` token-tree (Role::Tokens, kept raw)
  Path,           // [`::`] PathSegment (`::` PathSegment)*
  PathSegment,    // Name [`::`] [GenericArgs | ParenthesizedArgs]
  GenericArgs,    // `<` (Type | Lifetime | ConstArg | AssocType | AssocConst | Constraint) `,` ... `>`
  ParenthesizedArgs,  // Group[paren] of types, then optional ReturnType
  AssocType,      // Name [GenericArgs] `=` Type
  AssocConst,     // Name [GenericArgs] `=` Expr
  Constraint,     // Name [GenericArgs] `:` bounds
  ConstArg,       // a literal, a block or `-` literal used as a generic argument
  QSelf,          // `<` Type [`as` Path] `>`
  GenericParams,  // `<` (LifetimeParam | TypeParam | ConstParam) `,` ... `>`
  LifetimeParam,  // Attr* Lifetime [`:` Lifetime (`+` Lifetime)*]
  TypeParam,      // Attr* Name [`:` bounds] [`=` Type]
  ConstParam,     // Attr* `const` Name `:` Type [`=` Expr]
  WhereClause,    // `where` WherePredicate `,` ...
  WherePredicate, // [BoundLifetimes] Type `:` bounds | Lifetime `:` lifetimes
  BoundLifetimes, // `for` `<` LifetimeParam ... `>`
  TraitBound,     // [`(`] [`?` | `~const`] [BoundLifetimes] Path [`)`]
  PreciseCapture, // `use` `<` ... `>`

  // types
  TypePath, TypeReference, TypePtr, TypeSlice, TypeArray, TypeTuple, TypeNever, TypeInfer,
  TypeParen, TypeGroup, TypeImplTrait, TypeTraitObject, TypeBareFn, BareFnArg, TypeMacro,

  // patterns
  PatIdent, PatWild, PatRest, PatLit, PatRange, PatPath, PatStruct, FieldPat, PatTupleStruct,
  PatTuple, PatSlice, PatRef, PatOr, PatMacro, PatConst, PatParen, PatGroup, PatType,

  // expressions
  ExprLit, ExprPath, ExprMethodCall, ExprField, ExprCall, ExprIndex, ExprUnary, ExprBinary,
  ExprAssign, ExprCast, ExprRange, ExprTry, ExprAwait, ExprRef, ExprRawRef, ExprBlock,
  ExprUnsafe, ExprConst, ExprAsync, ExprClosure, ClosureParam, ExprIf, ExprLet, ExprMatch, Arm,
  ExprLoop, ExprWhile, ExprForLoop, ExprBreak, ExprContinue, ExprReturn, ExprYield, ExprBecome,
  ExprStruct, FieldValue, ExprArray, ExprRepeat, ExprTuple, ExprParen, ExprGroup, ExprMacro,
  ExprInfer,
  Block,  // Group[brace] holding inner Attribute nodes, then statements

  // statements
  StmtLocal, StmtItem, StmtExpr, StmtMacro, StmtEmpty,

  // items
  ItemFn,      // Attr* Vis Signature (Block | `;`)
  Signature,   // [`const`] [`async`] [`unsafe`] [Abi] `fn` Name [GenericParams] Params [ReturnType] [WhereClause]
  Receiver,    // Attr* [`&` [Lifetime]] [`mut`] `self` [`:` Type]
  FnArg,       // Attr* Pat `:` Type
  Variadic,    // Attr* [Pat `:`] `...`
  ReturnType,  // `->` Type
  ItemStruct, ItemEnum, Variant, ItemUnion, FieldDef, ItemType, ItemConst, ItemStatic, ItemTrait,
  ItemTraitAlias, ItemImpl, ItemMod, ItemUse, UseTree, ItemExternCrate, ItemForeignMod, ItemMacro,
  File,  // inner Attribute nodes, then items
};

bool is_type(Kind k);
bool is_pat(Kind k);
bool is_expr(Kind k);
bool is_stmt(Kind k);
bool is_item(Kind k);
const char* kind_name(Kind k);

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
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Child {
  Role role = Role::None;
  NodePtr node;           // set for a node child
  host::TokenTree token;  // set for a token child (node == nullptr)

  bool is_node() const { return node != nullptr; }
  bool is_token() const { return node == nullptr; }
};

struct Node {
  explicit Node(Kind k) : kind(k) {}

  Kind kind;
  // Group nodes: the delimiter, the spans of the group, and the input tree it was parsed
  // from, which printing hands back unchanged when the contents print back unchanged.
  host::Delimiter delim = host::Delimiter::None;
  host::DelimSpan spans;
  host::TokenTree original;
  std::vector<Child> children;

  // Building.
  Node& add(Role role, host::TokenTree token);
  Node& add(Role role, NodePtr node);

  // Looking up children by role; null when absent.
  const Node* node(Role role) const;
  Node* node(Role role);
  const host::TokenTree* token(Role role) const;
  // The Group child with delimiter `d`, null when absent.
  const Node* group(host::Delimiter d) const;
  // A token child with role Keyword and exactly this text.
  bool has_keyword(std::string_view text) const;
  // Every node child with this role, in order.
  std::vector<const Node*> nodes(Role role) const;

  // The first and last token of the node (call-site span when it has none).
  host::Span first_span() const;
  host::Span last_span() const;
  // The node's span: its first token's span joined to its last token's.
  host::Span span() const { return host::join(first_span(), last_span()); }
};

NodePtr make_node(Kind k);
NodePtr make_group(host::Delimiter d, host::DelimSpan spans);

// Printing: appends the node's tokens to `out`.
void print(const Node& node, host::TokenStream& out);
host::TokenStream print(const Node& node);

// Structural equality: kinds, roles, delimiters and token texts; spans play no part.
bool equal(const Node& a, const Node& b);

// Deep copy.
NodePtr clone(const Node& node);

// A mutable visitor. `walk` visits every child of a node in order: identifier tokens that
// are not keywords go to `visit_ident`, type nodes to `visit_type`, other nodes are walked.
// Tokens kept unparsed (macro arguments) are not entered.
class VisitorMut {
 public:
  virtual ~VisitorMut() = default;
  virtual void visit_ident(host::TokenTree& /*ident*/) {}
  // May replace the whole type; the default walks into it.
  virtual void visit_type(NodePtr& ty) { walk(*ty); }
  void walk(Node& node);
};

}  // namespace vesk::syntax
