#include "syntax/node.h"

#include "syntax/template.h"

namespace vesk::syntax {

using host::TokenStream;
using host::TokenTree;

bool is_type(Kind k) { return k >= Kind::TypePath && k <= Kind::TypeMacro && k != Kind::BareFnArg; }
bool is_pat(Kind k) { return k >= Kind::PatIdent && k <= Kind::PatType && k != Kind::FieldPat; }
bool is_expr(Kind k) {
  return k >= Kind::ExprLit && k <= Kind::ExprInfer && k != Kind::ClosureParam &&
         k != Kind::Arm && k != Kind::FieldValue;
}
bool is_stmt(Kind k) { return k >= Kind::StmtLocal && k <= Kind::StmtEmpty; }
bool is_item(Kind k) {
  return k == Kind::ItemFn || (k >= Kind::ItemStruct && k <= Kind::ItemMacro && k != Kind::Variant &&
                               k != Kind::FieldDef && k != Kind::UseTree);
}

const char* kind_name(Kind k) {
  static constexpr const char* kNames[] = {
      "Group", "Attribute", "Visibility", "Lifetime", "Label", "Abi", "Macro", "Path",
      "PathSegment", "GenericArgs", "ParenthesizedArgs", "AssocType", "AssocConst", "Constraint",
      "ConstArg", "QSelf", "GenericParams", "LifetimeParam", "TypeParam", "ConstParam",
      "WhereClause", "WherePredicate", "BoundLifetimes", "TraitBound", "PreciseCapture",
      "TypePath", "TypeReference", "TypePtr", "TypeSlice", "TypeArray", "TypeTuple", "TypeNever",
      "TypeInfer", "TypeParen", "TypeGroup", "TypeImplTrait", "TypeTraitObject", "TypeBareFn",
      "BareFnArg", "TypeMacro", "PatIdent", "PatWild", "PatRest", "PatLit", "PatRange",
      "PatPath", "PatStruct", "FieldPat", "PatTupleStruct", "PatTuple", "PatSlice", "PatRef",
      "PatOr", "PatMacro", "PatConst", "PatParen", "PatGroup", "PatType", "ExprLit", "ExprPath",
      "ExprMethodCall", "ExprField", "ExprCall", "ExprIndex", "ExprUnary", "ExprBinary",
      "ExprAssign", "ExprCast", "ExprRange", "ExprTry", "ExprAwait", "ExprRef", "ExprRawRef",
      "ExprBlock", "ExprUnsafe", "ExprConst", "ExprAsync", "ExprClosure", "ClosureParam",
      "ExprIf", "ExprLet", "ExprMatch", "Arm", "ExprLoop", "ExprWhile", "ExprForLoop",
      "ExprBreak", "ExprContinue", "ExprReturn", "ExprYield", "ExprBecome", "ExprStruct",
      "FieldValue", "ExprArray", "ExprRepeat", "ExprTuple", "ExprParen", "ExprGroup",
      "ExprMacro", "ExprInfer", "Block", "StmtLocal", "StmtItem", "StmtExpr", "StmtMacro",
      "StmtEmpty", "ItemFn", "Signature", "Receiver", "FnArg", "Variadic", "ReturnType",
      "ItemStruct", "ItemEnum", "Variant", "ItemUnion", "FieldDef", "ItemType", "ItemConst",
      "ItemStatic", "ItemTrait", "ItemTraitAlias", "ItemImpl", "ItemMod", "ItemUse", "UseTree",
      "ItemExternCrate", "ItemForeignMod", "ItemMacro", "File"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Kind::File) + 1,
                "every kind has a name");
  return kNames[static_cast<size_t>(k)];
}

Node& Node::add(Role role, TokenTree token) {
  Child c;
  c.role = role;
  c.token = std::move(token);
  children.push_back(std::move(c));
  return *this;
}

Node& Node::add(Role role, NodePtr node) {
  Child c;
  c.role = role;
  c.node = std::move(node);
  children.push_back(std::move(c));
  return *this;
}

const Node* Node::node(Role role) const {
  for (const Child& c : children) {
    if (c.role == role && c.node) return c.node.get();
  }
  return nullptr;
}

Node* Node::node(Role role) {
  for (Child& c : children) {
    if (c.role == role && c.node) return c.node.get();
  }
  return nullptr;
}

const TokenTree* Node::token(Role role) const {
  for (const Child& c : children) {
    if (c.role == role && !c.node) return &c.token;
  }
  return nullptr;
}

const Node* Node::group(host::Delimiter d) const {
  for (const Child& c : children) {
    if (c.node && c.node->kind == Kind::Group && c.node->delim == d) return c.node.get();
  }
  return nullptr;
}

bool Node::has_keyword(std::string_view text) const {
  for (const Child& c : children) {
    if (!c.node && c.role == Role::Keyword && c.token.is_ident() && c.token.text == text) {
      return true;
    }
  }
  return false;
}

std::vector<const Node*> Node::nodes(Role role) const {
  std::vector<const Node*> out;
  for (const Child& c : children) {
    if (c.role == role && c.node) out.push_back(c.node.get());
  }
  return out;
}

// First and last spans follow the tree's first and last children; the depth of the tree is
// bounded by the parser, so the recursion is too.
host::Span Node::first_span() const {
  if (kind == Kind::Group) return spans.open;
  for (const Child& c : children) {
    if (!c.node) return c.token.span;
    if (c.node->kind == Kind::Group || !c.node->children.empty()) return c.node->first_span();
  }
  return host::Span::call_site();
}

host::Span Node::last_span() const {
  if (kind == Kind::Group) return spans.close;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!it->node) return it->token.span;
    if (it->node->kind == Kind::Group || !it->node->children.empty()) return it->node->last_span();
  }
  return host::Span::call_site();
}

NodePtr make_node(Kind k) { return std::make_unique<Node>(k); }

NodePtr make_group(host::Delimiter d, host::DelimSpan spans) {
  auto n = std::make_unique<Node>(Kind::Group);
  n->delim = d;
  n->spans = spans;
  return n;
}

namespace {

// True when `printed` holds exactly the trees of the original group, unchanged.
bool same_as_original(const TokenStream& printed, const TokenTree& original) {
  if (!original.is_group() || original.origin == host::kNoOrigin) return false;
  const TokenStream& orig = original.stream;
  if (printed.size() != orig.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    const TokenTree& a = printed[i];
    const TokenTree& b = orig[i];
    if (a.origin != b.origin || a.origin == host::kNoOrigin || a.kind != b.kind ||
        !(a.span == b.span)) {
      return false;
    }
    if (a.is_group() ? a.stream.identity() != b.stream.identity()
                     : !host::same_tokens(a, b)) {
      return false;
    }
  }
  return true;
}

// How a tree is printed: exactly as parsed, or regrouped for the compiler (see
// print_regrouped). `exprs` is cleared where an expression group must not become
// parentheses: inside patterns, which keep their groups as written, and in a const
// generic argument.
struct PrintMode {
  bool regroup = false;
  bool exprs = true;
};

void print_child(const Node& node, TokenStream& out, PrintMode mode);

void print_into(const Node& node, TokenStream& out, PrintMode mode) {
  for (const Child& c : node.children) {
    if (!c.node) {
      out.push(c.token);
    } else {
      print_child(*c.node, out, mode);
    }
  }
}

void print_group(const Node& group, TokenStream& out, PrintMode mode) {
  TokenStream inner;
  print_into(group, inner, mode);
  if (same_as_original(inner, group.original) && group.original.delimiter == group.delim &&
      group.original.span == group.spans.whole) {
    out.push(group.original);
  } else {
    out.push(TokenTree::group(group.delim, std::move(inner), group.spans));
  }
}

// The none-delimited Group child of an ExprGroup or TypeGroup.
const Node* none_group(const Node& n) {
  for (const Child& c : n.children) {
    if (c.node && c.node->kind == Kind::Group && c.node->delim == host::Delimiter::None) {
      return c.node.get();
    }
  }
  return nullptr;
}

bool has_attrs(const Node& n) { return n.node(Role::Attr) != nullptr; }

// What an ExprGroup or TypeGroup stands for once nested groups (a fragment passed on through
// several macros) are looked through; null for a malformed node.
const Node* grouped_content(const Node& n, Role role) {
  const Node* at = &n;
  for (;;) {
    const Node* g = has_attrs(*at) ? nullptr : none_group(*at);
    const Node* inner = g ? g->node(role) : nullptr;
    if (!inner) return nullptr;
    if (inner->kind != n.kind) return inner;
    at = inner;
  }
}

// `(expr)` with the fragment's span; an expression that stands in its own parentheses
// already (a parenthesised expression or a tuple) gets no second pair.
void print_parenthesized(const Node& expr, host::Span span, TokenStream& out, PrintMode mode) {
  if ((expr.kind == Kind::ExprParen || expr.kind == Kind::ExprTuple) && !has_attrs(expr)) {
    print_child(expr, out, mode);
    return;
  }
  TokenStream inner;
  print_child(expr, inner, mode);
  out.append(parenthesized(std::move(inner), span));
}

// `dyn A + B` or `impl A + B`: types that `&` or `*const` would take only the first bound of.
bool has_several_bounds(const Node& ty) {
  if (ty.kind != Kind::TypeTraitObject && ty.kind != Kind::TypeImplTrait) return false;
  return ty.nodes(Role::Bound).size() > 1;
}

void print_child(const Node& node, TokenStream& out, PrintMode mode) {
  if (node.kind == Kind::Group) {
    print_group(node, out, mode);
    return;
  }
  if (!mode.regroup) {
    print_into(node, out, mode);
    return;
  }
  switch (node.kind) {
    case Kind::ExprGroup:
      if (const Node* expr = mode.exprs ? grouped_content(node, Role::Expr) : nullptr) {
        print_parenthesized(*expr, none_group(node)->spans.whole, out, mode);
        return;
      }
      break;
    case Kind::ConstArg:
      // A const generic argument takes a literal, a path or a block, never parentheses; the
      // compiler itself accepts a fragment here only when it is a literal or a path.
      if (const Node* arg = node.node(Role::Expr); arg && arg->kind == Kind::ExprGroup) {
        mode.exprs = false;
      }
      break;
    case Kind::TypeGroup:
      if (const Node* ty = grouped_content(node, Role::Type); ty && has_several_bounds(*ty)) {
        TokenStream inner;
        print_child(*ty, inner, mode);
        out.append(parenthesized(std::move(inner), none_group(node)->spans.whole));
        return;
      }
      break;
    case Kind::PatRef:
      // `&$p` with `$p` = `A | B` or `1..=5`: `&` would take only the first alternative, or
      // not parse; such a fragment needs parentheses here.
      mode.exprs = false;
      for (const Child& c : node.children) {
        const Node* pat = c.node && c.node->kind == Kind::PatGroup
                              ? grouped_content(*c.node, Role::Pat)
                              : nullptr;
        if (pat && (pat->kind == Kind::PatOr || pat->kind == Kind::PatRange)) {
          TokenStream inner;
          print_child(*pat, inner, mode);
          out.append(parenthesized(std::move(inner), none_group(*c.node)->spans.whole));
        } else if (c.node) {
          print_child(*c.node, out, mode);
        } else {
          out.push(c.token);
        }
      }
      return;
    default:
      if (is_pat(node.kind)) mode.exprs = false;
      break;
  }
  print_into(node, out, mode);
}

}  // namespace

void print(const Node& node, TokenStream& out) { print_child(node, out, PrintMode{}); }

TokenStream print(const Node& node) {
  TokenStream out;
  print(node, out);
  return out;
}

void print_regrouped(const Node& node, TokenStream& out) {
  print_child(node, out, PrintMode{true, true});
}

TokenStream print_regrouped(const Node& node) {
  TokenStream out;
  print_regrouped(node, out);
  return out;
}

bool equal(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.children.size() != b.children.size()) return false;
  if (a.kind == Kind::Group && a.delim != b.delim) return false;
  for (size_t i = 0; i < a.children.size(); ++i) {
    const Child& x = a.children[i];
    const Child& y = b.children[i];
    if (x.role != y.role || x.is_node() != y.is_node()) return false;
    if (x.node ? !equal(*x.node, *y.node) : !host::same_tokens(x.token, y.token)) return false;
  }
  return true;
}

NodePtr clone(const Node& node) {
  auto n = std::make_unique<Node>(node.kind);
  n->delim = node.delim;
  n->spans = node.spans;
  n->original = node.original;
  n->children.reserve(node.children.size());
  for (const Child& c : node.children) {
    Child copy;
    copy.role = c.role;
    if (c.node) {
      copy.node = clone(*c.node);
    } else {
      copy.token = c.token;
    }
    n->children.push_back(std::move(copy));
  }
  return n;
}

void VisitorMut::walk(Node& node) {
  for (Child& c : node.children) {
    if (c.node) {
      if (is_type(c.node->kind)) {
        visit_type(c.node);
      } else {
        walk(*c.node);
      }
    } else if (c.token.is_ident() && c.role != Role::Keyword && c.role != Role::Tokens) {
      visit_ident(c.token);
    }
  }
}

}  // namespace vesk::syntax
