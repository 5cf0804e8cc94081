#include "syntax/node.h"

namespace vesk::syntax {

using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

void Children::grow(size_t at_least) {
  size_t cap = cap_ ? cap_ * 2 : 1;
  if (cap < at_least) cap = at_least;
  data_ = static_cast<Child*>(
      arena_->grow(data_, sizeof(Child) * cap_, sizeof(Child) * size_, sizeof(Child) * cap));
  cap_ = static_cast<uint32_t>(cap);
}

void Children::take_front(Children& other) {
  if (other.empty()) return;
  const size_t n = other.size_;
  if (size_ + n > cap_) grow(size_ + n);
  for (size_t i = size_; i-- > 0;) data_[i + n] = data_[i];
  for (size_t i = 0; i < n; ++i) data_[i] = other.data_[i];
  size_ += static_cast<uint32_t>(n);
  other.size_ = 0;
}

void Children::take_back(Children& other) {
  if (size_ + other.size_ > cap_) grow(size_ + other.size_);
  for (const Child& c : other) data_[size_++] = c;
  other.size_ = 0;
}

void Children::erase(size_t i) {
  for (size_t k = i + 1; k < size_; ++k) data_[k - 1] = data_[k];
  --size_;
}

const Node* NodeRange::operator[](size_t i) const {
  for (const Node* n : *this) {
    if (i-- == 0) return n;
  }
  return nullptr;
}

size_t NodeRange::count() const {
  size_t n = 0;
  for (const Child& c : *children_) n += c.role == role_ && c.node != nullptr;
  return n;
}

bool Node::add(Role role, const TokenTree* token) {
  if (!token) return false;
  children.push_back(Child{role, nullptr, token});
  return true;
}

bool Node::add(Role role, Node* node) {
  if (!node) return false;
  children.push_back(Child{role, node, nullptr});
  return true;
}

void Node::add(Role role, const TokenTree& token) {
  children.push_back(Child{role, nullptr, arena().make(token)});
}

const Node* Node::node(Role role) const {
  for (const Child& c : children) {
    if (c.role == role && c.node) return c.node;
  }
  return nullptr;
}

Node* Node::node(Role role) {
  for (Child& c : children) {
    if (c.role == role && c.node) return c.node;
  }
  return nullptr;
}

const TokenTree* Node::token(Role role) const {
  for (const Child& c : children) {
    if (c.role == role && !c.node) return c.token;
  }
  return nullptr;
}

const Node* Node::group(host::Delimiter d) const {
  for (const Child& c : children) {
    if (c.node && c.node->kind == Kind::Group && c.node->delim == d) return c.node;
  }
  return nullptr;
}

bool Node::has_keyword(Word word) const {
  for (const Child& c : children) {
    if (!c.node && c.role == Role::Keyword && c.token->is_ident() && c.token->text == word.text()) {
      return true;
    }
  }
  return false;
}

// First and last spans follow the tree's first and last children; the depth of the tree is
// bounded by the parser, so the recursion is too.
host::Span Node::first_span() const {
  if (kind == Kind::Group) return spans.open;
  for (const Child& c : children) {
    if (!c.node) return c.token->span;
    if (c.node->kind == Kind::Group || !c.node->children.empty()) return c.node->first_span();
  }
  return host::Span::call_site();
}

host::Span Node::last_span() const {
  if (kind == Kind::Group) return spans.close;
  for (size_t i = children.size(); i-- > 0;) {
    const Child& c = children[i];
    if (!c.node) return c.token->span;
    if (c.node->kind == Kind::Group || !c.node->children.empty()) return c.node->last_span();
  }
  return host::Span::call_site();
}

Node* make_node(host::Arena& arena, Kind k) { return arena.make(Node(arena, k)); }

Node* make_group(host::Arena& arena, host::Delimiter d, host::DelimSpan spans) {
  Node* n = make_node(arena, Kind::Group);
  n->delim = d;
  n->spans = spans;
  return n;
}

namespace {

// Whether `a`, printed, stands for the input tree `b`: the same input tree, unchanged.
bool same_input_tree(const TokenTree& a, const TokenTree& b) {
  if (a.origin != b.origin || a.origin == host::kNoOrigin || a.kind != b.kind ||
      !(a.span == b.span)) {
    return false;
  }
  return a.is_group() ? a.stream.identity() == b.stream.identity() && a.stream.size() == b.stream.size()
                      : host::same_tokens(a, b);
}

// True when `printed` holds exactly the trees of the original group, unchanged.
bool same_as_original(TokenStream printed, const TokenTree* original) {
  if (!original || !original->is_group() || original->origin == host::kNoOrigin) return false;
  const TokenStream orig = original->stream;
  if (printed.size() != orig.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (!same_input_tree(printed[i], orig[i])) return false;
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

void print_child(const Node& node, TokenBuilder& out, PrintMode mode);

void print_into(const Node& node, TokenBuilder& out, PrintMode mode) {
  for (const Child& c : node.children) {
    if (!c.node) {
      out.push(*c.token);
    } else {
      print_child(*c.node, out, mode);
    }
  }
}

bool prints_as_original(const Node& group, PrintMode mode);

// Whether the children of `node` print as the trees of `orig` from `at` on, advancing `at`.
// A fragment's group inside them counts as printing unchanged: handed back inside its
// input tree, it keeps its meaning for the compiler, which only a group printed anew loses
// (print_child regroups it there).
bool prints_as(const Node& node, TokenStream orig, size_t& at, PrintMode mode) {
  for (const Child& c : node.children) {
    if (at >= orig.size()) return false;
    if (!c.node) {
      if (!same_input_tree(*c.token, orig[at++])) return false;
      continue;
    }
    const Node& n = *c.node;
    if (n.kind == Kind::Group) {
      if (!prints_as_original(n, mode) || !same_input_tree(*n.original, orig[at++])) return false;
      continue;
    }
    if (!prints_as(n, orig, at, mode)) return false;
  }
  return true;
}

// Whether printing `group` gives back its input tree unchanged, found without printing.
// The parser's depth guard bounds the recursion.
bool prints_as_original(const Node& group, PrintMode mode) {
  const TokenTree* original = group.original;
  if (!original || !original->is_group() || original->origin == host::kNoOrigin ||
      original->delimiter != group.delim || !(original->span == group.spans.whole)) {
    return false;
  }
  size_t at = 0;
  return prints_as(group, original->stream, at, mode) && at == original->stream.size();
}

// A group that prints unchanged is its input tree (most groups: no copy at all). Otherwise
// the contents are printed at the end of `out` itself, then replaced by the one group tree:
// the input tree when they are its contents unchanged (most groups), else a new group
// holding a copy of them. So printing makes no stream that it throws away.
void print_group(const Node& group, TokenBuilder& out, PrintMode mode) {
  if (prints_as_original(group, mode)) {
    out.push(*group.original);
    return;
  }
  const size_t start = out.size();
  print_into(group, out, mode);
  const TokenStream printed = out.stream().sub(start);
  const TokenTree* original = group.original;
  if (same_as_original(printed, original) && original->delimiter == group.delim &&
      original->span == group.spans.whole) {
    out.truncate(start);
    out.push(*original);
    return;
  }
  const TokenStream contents = host::copy(out.arena(), printed);
  out.truncate(start);
  out.push(TokenTree::group(group.delim, contents, group.spans));
}

// The none-delimited Group child of an ExprGroup or TypeGroup.
const Node* none_group(const Node& n) {
  for (const Child& c : n.children) {
    if (c.node && c.node->kind == Kind::Group && c.node->delim == host::Delimiter::None) {
      return c.node;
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
void print_parenthesized(const Node& expr, host::Span span, TokenBuilder& out, PrintMode mode) {
  if ((expr.kind == Kind::ExprParen || expr.kind == Kind::ExprTuple) && !has_attrs(expr)) {
    print_child(expr, out, mode);
    return;
  }
  TokenBuilder inner(out.arena());
  print_child(expr, inner, mode);
  out.append(host::parenthesized(out.arena(), inner.stream(), span));
}

// `dyn A + B` or `impl A + B`: types that `&` or `*const` would take only the first bound of.
bool has_several_bounds(const Node& ty) {
  if (ty.kind != Kind::TypeTraitObject && ty.kind != Kind::TypeImplTrait) return false;
  return ty.nodes(Role::Bound).count() > 1;
}

void print_child(const Node& node, TokenBuilder& out, PrintMode mode) {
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
        TokenBuilder inner(out.arena());
        print_child(*ty, inner, mode);
        const host::Span span = none_group(node)->spans.whole;
        out.append(host::parenthesized(out.arena(), inner.stream(), span));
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
          TokenBuilder inner(out.arena());
          print_child(*pat, inner, mode);
          const host::Span span = none_group(*c.node)->spans.whole;
          out.append(host::parenthesized(out.arena(), inner.stream(), span));
        } else if (c.node) {
          print_child(*c.node, out, mode);
        } else {
          out.push(*c.token);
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

void print(const Node& node, TokenBuilder& out) { print_child(node, out, PrintMode{}); }

void print_regrouped(const Node& node, TokenBuilder& out) {
  print_child(node, out, PrintMode{true, true});
}

TokenStream print_regrouped(const Node& node) {
  TokenBuilder out(node.arena());
  print_regrouped(node, out);
  return out.stream();
}

bool equal(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.children.size() != b.children.size()) return false;
  if (a.kind == Kind::Group && a.delim != b.delim) return false;
  for (size_t i = 0; i < a.children.size(); ++i) {
    const Child& x = a.children[i];
    const Child& y = b.children[i];
    if (x.role != y.role || x.is_node() != y.is_node()) return false;
    if (x.node ? !equal(*x.node, *y.node) : !host::same_tokens(*x.token, *y.token)) return false;
  }
  return true;
}

Node* clone(const Node& node) {
  Node* n = make_node(node.arena(), node.kind);
  n->delim = node.delim;
  n->spans = node.spans;
  n->original = node.original;
  for (const Child& c : node.children) {
    n->children.push_back(Child{c.role, c.node ? clone(*c.node) : nullptr, c.token});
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
    } else if (c.token->is_ident() && c.role != Role::Keyword && c.role != Role::Tokens) {
      visit_ident(c.token);
    }
  }
}

}  // namespace vesk::syntax
