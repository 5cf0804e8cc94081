// Function signatures: qualifiers, name, generics, parameters, return type, where clause.
#include "syntax/lit.h"
#include "syntax/parse.h"
#include "syntax/sig_parts.h"

namespace vesk::syntax {

using host::Delimiter;
using host::TokenTree;

// Abi: `extern` [Lit]; a macro's `$abi:literal` arrives as a Group[none] holding the literal
// (Role::Lit).
Node* parse_abi(ParseStream& s) {
  Node* n = s.make(Kind::Abi);
  if (!s.expect(keyword::Extern, *n)) return {};
  const TokenTree* t = s.peek_tree();
  auto is_str = [](const TokenTree& x) { return classify_literal(x) == LitKind::Str; };
  if (t && is_str(*t)) {
    n->add(Role::Lit, s.next_tree());
  } else if (t && t->is_group(Delimiter::None) && t->stream.size() == 1 && is_str(t->stream[0])) {
    Node* g = s.group_node(*s.next_tree());
    g->add(Role::Lit, &g->original->stream[0]);
    n->add(Role::Contents, g);
  }
  return n;
}

namespace {

bool peek_self_at(const ParseStream& s, size_t n) {
  return s.peek(keyword::SelfValue, n) && !s.peek_punct("::", n + 1);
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
  if (s.peek(keyword::Mut, i)) ++i;
  return peek_self_at(s, i);
}

// Receiver: Attr* [`&` [Lifetime]] [`mut`] `self` (Name) [`:` Type]; `n` already holds the
// attributes.
Node* parse_receiver(ParseStream& s, Node* n) {
  if (s.peek_punct("&")) {
    n->add(Role::None, s.next_tree());
    if (peek_any_lifetime(s) && !n->add(Role::Lifetime, parse_lifetime(s))) return {};
  }
  if (s.peek(keyword::Mut)) n->add(Role::Keyword, s.next_tree());
  n->add(Role::Name, s.next_tree());
  if (s.peek_punct(":") && !s.peek_punct("::")) {
    if (!s.expect_punct(":", *n)) return {};
    if (!n->add(Role::Type, parse_type(s))) return {};
  }
  return n;
}

// One parameter: Receiver, FnArg (Attr* Pat `:` Type) or Variadic (Attr* [Pat `:`] `...`).
Node* parse_param(ParseStream& s) {
  Node* n = s.make(Kind::FnArg);
  if (!parse_outer_attrs(s, *n)) return {};
  if (peek_receiver(s)) {
    n->kind = Kind::Receiver;
    return parse_receiver(s, n);
  }
  if (s.peek_punct("...")) {
    n->kind = Kind::Variadic;
    if (!s.expect_punct("...", *n)) return {};
    return n;
  }
  if (!n->add(Role::Pat, parse_pat_single(s))) return {};
  if (!s.expect_punct(":", *n)) return {};
  if (s.peek_punct("...")) {
    n->kind = Kind::Variadic;
    if (!s.expect_punct("...", *n)) return {};
    return n;
  }
  if (!n->add(Role::Type, parse_type(s))) return {};
  return n;
}

// The parameter Group: parameters (Param) separated by `,`, trailing comma allowed.
Node* parse_params(ParseStream& s) {
  if (!s.peek_group(Delimiter::Parenthesis)) return s.fail("expected `(`");
  Delimited parens(s);
  while (!parens.inner.is_empty()) {
    if (!parens.node->add(Role::Param, parse_param(parens.inner))) return {};
    if (parens.inner.is_empty()) break;
    if (!parens.inner.expect_punct(",", *parens.node)) return {};
  }
  return parens.close();
}

}  // namespace

Node* parse_return_type(ParseStream& s) {
  Node* n = s.make(Kind::ReturnType);
  if (!s.expect_punct("->", *n)) return {};
  if (!n->add(Role::Type, parse_type(s))) return {};
  return n;
}

// Signature: [`default`] [`const`] [`async`] [`unsafe` | `safe`] [Abi] `fn` Name
// [GenericParams] Params [ReturnType] [WhereClause]. `default` marks a specializing method;
// it belongs to the signature so that a rewritten function keeps it.
Node* parse_signature(ParseStream& s) {
  Node* n = s.make(Kind::Signature);
  if (s.peek(keyword::Default)) {
    static constexpr Word kAfterDefault[] = {keyword::Fn, keyword::Const, keyword::Async,
                                             keyword::Unsafe, keyword::Extern};
    for (const Word kw : kAfterDefault) {
      if (s.peek(kw, 1)) {
        n->add(Role::Keyword, s.next_tree());
        break;
      }
    }
  }
  if (s.peek(keyword::Const)) n->add(Role::Keyword, s.next_tree());
  if (s.peek(keyword::Async)) n->add(Role::Keyword, s.next_tree());
  // `safe` is a keyword only here, before `fn` or an ABI (items of extern blocks).
  if (s.peek(keyword::Unsafe) ||
      (s.peek(keyword::Safe) && (s.peek(keyword::Fn, 1) || s.peek(keyword::Extern, 1)))) {
    n->add(Role::Keyword, s.next_tree());
  }
  if (s.peek(keyword::Extern) && !n->add(Role::Abi, parse_abi(s))) return {};
  if (!s.expect(keyword::Fn, *n)) return {};
  if (!n->add(Role::Name, s.expect_ident())) return {};
  if (s.peek_punct("<") && !n->add(Role::Generics, parse_generic_params(s))) return {};
  if (!n->add(Role::Params, parse_params(s))) return {};
  if (s.peek_punct("->") && !n->add(Role::Ret, parse_return_type(s))) return {};
  if (s.peek(keyword::Where) && !n->add(Role::Where, parse_where_clause(s))) return {};
  return n;
}

}  // namespace vesk::syntax
