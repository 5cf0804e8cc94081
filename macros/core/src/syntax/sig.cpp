// Function signatures: qualifiers, name, generics, parameters, return type, where clause.
#include "syntax/lit.h"
#include "syntax/parse.h"
#include "syntax/sig_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

// Abi: `extern` [Lit]; a macro's `$abi:literal` arrives as a Group[none] holding the literal
// (Role::Lit).
NodePtr parse_abi(ParseStream& s) {
  NodePtr n = make_node(Kind::Abi);
  s.expect_keyword("extern", *n);
  const TokenTree* t = s.peek_tree();
  auto is_str = [](const TokenTree& x) { return classify_literal(x) == LitKind::Str; };
  if (t && is_str(*t)) {
    n->add(Role::Lit, s.next_tree());
  } else if (t && t->is_group(Delimiter::None) && t->stream.size() == 1 && is_str(t->stream[0])) {
    NodePtr g = ParseStream::group_node(s.next_tree());
    g->add(Role::Lit, g->original.stream[0]);
    n->add(Role::None, std::move(g));
  }
  return n;
}

namespace {

bool peek_self_at(const ParseStream& s, size_t n) {
  return s.peek_ident("self", n) && !s.peek_punct("::", n + 1);
}

// Receiver forms: `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`,
// each optionally followed by `: Type`.
bool peek_receiver(const ParseStream& s) {
  size_t i = 0;
  if (s.peek_punct("&")) {
    i = 1;
    // A lifetime is two tokens, or one invisible group when a macro passed it on.
    if (s.peek_lifetime(i)) {
      i += 2;
    } else if (peek_any_lifetime(s, i)) {
      i += 1;
    }
  }
  if (s.peek_ident("mut", i)) ++i;
  return peek_self_at(s, i);
}

// Receiver: Attr* [`&` [Lifetime]] [`mut`] `self` (Name) [`:` Type]; `n` already holds the
// attributes.
NodePtr parse_receiver(ParseStream& s, NodePtr n) {
  if (s.peek_punct("&")) {
    n->add(Role::None, s.next_tree());
    if (peek_any_lifetime(s)) n->add(Role::Lifetime, parse_lifetime(s));
  }
  if (s.peek_ident("mut")) n->add(Role::Keyword, s.next_tree());
  n->add(Role::Name, s.next_tree());
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    s.expect_punct(":", *n);
    n->add(Role::Type, parse_type(s));
  }
  return n;
}

// One parameter: Receiver, FnArg (Attr* Pat `:` Type) or Variadic (Attr* [Pat `:`] `...`).
NodePtr parse_param(ParseStream& s) {
  NodePtr attrs = make_node(Kind::FnArg);
  parse_outer_attrs(s, *attrs);
  if (peek_receiver(s)) {
    NodePtr r = make_node(Kind::Receiver);
    r->children = std::move(attrs->children);
    return parse_receiver(s, std::move(r));
  }
  if (s.peek_punct("...")) {
    NodePtr v = make_node(Kind::Variadic);
    v->children = std::move(attrs->children);
    s.expect_punct("...", *v);
    return v;
  }
  NodePtr n = std::move(attrs);
  n->add(Role::Pat, parse_pat_single(s));
  s.expect_punct(":", *n);
  if (s.peek_punct("...")) {
    n->kind = Kind::Variadic;
    s.expect_punct("...", *n);
    return n;
  }
  n->add(Role::Type, parse_type(s));
  return n;
}

// The parameter Group: parameters (Param) separated by `,`, trailing comma allowed.
NodePtr parse_params(ParseStream& s) {
  if (!s.peek_group(Delimiter::Parenthesis)) throw s.error("expected `(`");
  const TokenTree* t = s.peek_tree();
  s.skip();
  NodePtr g = ParseStream::group_node(*t);
  ParseStream inner = s.enter(*t);
  while (!inner.is_empty()) {
    g->add(Role::Param, parse_param(inner));
    if (inner.is_empty()) break;
    inner.expect_punct(",", *g);
  }
  s.leave(inner, t->delimiter);
  return g;
}

}  // namespace

NodePtr parse_return_type(ParseStream& s) {
  NodePtr n = make_node(Kind::ReturnType);
  s.expect_punct("->", *n);
  n->add(Role::Type, parse_type(s));
  return n;
}

// Signature: [`default`] [`const`] [`async`] [`unsafe` | `safe`] [Abi] `fn` Name
// [GenericParams] Params [ReturnType] [WhereClause]. `default` marks a specializing method;
// it belongs to the signature so that a rewritten function keeps it.
NodePtr parse_signature(ParseStream& s) {
  NodePtr n = make_node(Kind::Signature);
  if (s.peek_ident("default")) {
    for (const char* kw : {"fn", "const", "async", "unsafe", "extern"}) {
      if (s.peek_ident(kw, 1)) {
        n->add(Role::Keyword, s.next_tree());
        break;
      }
    }
  }
  if (s.peek_ident("const")) n->add(Role::Keyword, s.next_tree());
  if (s.peek_ident("async")) n->add(Role::Keyword, s.next_tree());
  // `safe` is a keyword only here, before `fn` or an ABI (items of extern blocks).
  if (s.peek_ident("unsafe") ||
      (s.peek_ident("safe") && (s.peek_ident("fn", 1) || s.peek_ident("extern", 1)))) {
    n->add(Role::Keyword, s.next_tree());
  }
  if (s.peek_ident("extern")) n->add(Role::Abi, parse_abi(s));
  s.expect_keyword("fn", *n);
  n->add(Role::Name, s.expect_ident());
  if (s.peek_punct("<")) n->add(Role::Generics, parse_generic_params(s));
  n->add(Role::Params, parse_params(s));
  if (s.peek_punct("->")) n->add(Role::Ret, parse_return_type(s));
  if (s.peek_ident("where")) n->add(Role::Where, parse_where_clause(s));
  return n;
}

}  // namespace vesk::syntax
