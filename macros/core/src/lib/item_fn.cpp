/*
 * Two routes lead into one MaybeItemFn. `parse` reads a token stream and takes the brace group's
 * contents untouched, while `from_item_fn` splits a finished ItemFn node and prints its statements
 * back into tokens. Both build their lists in their source's arena and succeed only with
 * visibility and signature set, which `as_ref` relies on when it dereferences them. Only `parse`
 * sets `original_body`.
 */
#include "lib/item_fn.h"

#include "host/internal.h"
#include "syntax/parse.h"

namespace vesk::lib {

using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

// The node children of `from`, in order.
void take_nodes(const Node& from, host::Vec<Node*>& into) {
  for (const syntax::Child& c : from.children) {
    if (c.node) into.push_back(c.node);
  }
}

}  // namespace

// On a false return `f` may be half filled: the attribute lists are still empty and the signature
// may be null.
bool MaybeItemFn::parse(syntax::ParseStream& s, MaybeItemFn& f) {
  host::Arena& arena = s.arena();
  f = MaybeItemFn();
  f.outer_attributes = host::Vec<Node*>(arena);
  f.inner_attributes = host::Vec<Node*>(arena);
  // A scratch node that collects the attributes; `take_nodes` moves its node children into the
  // list once the body is accepted.
  Node outer(arena, Kind::ItemFn);
  if (!syntax::parse_outer_attrs(s, outer)) return false;
  f.visibility = syntax::parse_visibility(s);
  if (!f.visibility) return false;
  f.signature = syntax::parse_signature(s);
  if (!f.signature) return false;
  Node inner(arena, Kind::ItemFn);
  if (!syntax::parse_inner_attrs(s, inner)) return false;
  // A body that a declarative macro passed on as a `$body:block` fragment arrives wrapped in
  // an invisible group; the braces inside it are the body.
  const host::TokenTree* next = s.peek_tree();
  // An invisible group around `{ x }` is unwrapped, but one around `{ x } y` is not, since taking
  // its first tree alone would lose `y`.
  const bool wrapped = next && next->is_group(host::Delimiter::None) &&
                       next->stream.size() == 1 && next->stream[0].is_group(host::Delimiter::Brace);
  if (!wrapped && !s.peek_group(host::Delimiter::Brace)) {
    // Fails with the parser's own error for a missing brace group.
    if (!syntax::parse_block(s)) return false;
    host::internal_error("parse_block accepted a missing brace group");
  }
  // An invisible wrapper is one tree, so a single step passes the body in both cases.
  const host::TokenTree* tree = s.next_tree();
  const host::TokenTree& body = wrapped ? tree->stream[0] : *tree;
  take_nodes(outer, f.outer_attributes);
  take_nodes(inner, f.inner_attributes);
  f.brace_span = body.delim_span();
  f.body = body.stream;
  f.original_body = &body;
  return true;
}

MaybeItemFn MaybeItemFn::from_item_fn(Node* item) {
  if (!item || item->kind != Kind::ItemFn) host::internal_error("from_item_fn: not an ItemFn");
  host::Arena& arena = item->arena();
  MaybeItemFn f;
  f.outer_attributes = host::Vec<Node*>(arena);
  f.inner_attributes = host::Vec<Node*>(arena);
  Node* block = nullptr;
  for (syntax::Child& c : item->children) {
    if (!c.node) continue;
    switch (c.role) {
      case Role::Attr:
        (syntax::is_inner_attribute(*c.node) ? f.inner_attributes : f.outer_attributes)
            .push_back(c.node);
        break;
      case Role::Vis: f.visibility = c.node; break;
      case Role::Sig: f.signature = c.node; break;
      case Role::Block: block = c.node; break;
      default: break;
    }
  }
  if (!f.visibility || !f.signature || !block) {
    host::internal_error("from_item_fn: ItemFn without visibility, signature or block");
  }
  Node* braces = block->node(Role::None);
  if (!braces || braces->kind != Kind::Group) {
    host::internal_error("from_item_fn: Block without its brace group");
  }
  f.brace_span = braces->spans;
  host::TokenBuilder body(arena);
  // Inner attributes found here follow any taken from the item itself; bare tokens and printed
  // statements keep their order.
  for (syntax::Child& c : braces->children) {
    if (!c.node) {
      body.push(*c.token);
    } else if (c.role == Role::Attr) {
      f.inner_attributes.push_back(c.node);
    } else {
      syntax::print_regrouped(*c.node, body);
    }
  }
  // The view outlives the builder because its array lies in the arena; nothing may be pushed after
  // this.
  f.body = body.stream();
  return f;
}

MaybeItemFnView MaybeItemFn::as_ref() const {
  return MaybeItemFnView{outer_attributes, inner_attributes, *visibility, *signature,
                         brace_span,       body,             original_body};
}

}  // namespace vesk::lib
