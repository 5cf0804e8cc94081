#include "lib/item_fn.h"

#include <stdexcept>

#include "syntax/parse.h"

namespace vesk::lib {

using syntax::Kind;
using syntax::NodePtr;
using syntax::Role;

namespace {

// Moves the node children of `from` into `into`.
void take_nodes(syntax::Node& from, std::vector<NodePtr>& into) {
  for (syntax::Child& c : from.children) {
    if (c.node) into.push_back(std::move(c.node));
  }
}

}  // namespace

MaybeItemFn MaybeItemFn::parse(syntax::ParseStream& s) {
  MaybeItemFn f;
  syntax::Node outer(Kind::ItemFn);
  syntax::parse_outer_attrs(s, outer);
  f.visibility = syntax::parse_visibility(s);
  f.signature = syntax::parse_signature(s);
  syntax::Node inner(Kind::ItemFn);
  syntax::parse_inner_attrs(s, inner);
  // A body that a declarative macro passed on as a `$body:block` fragment arrives wrapped in
  // an invisible group; the braces inside it are the body.
  const host::TokenTree* next = s.peek_tree();
  const bool wrapped = next && next->is_group(host::Delimiter::None) &&
                       next->stream.size() == 1 && next->stream[0].is_group(host::Delimiter::Brace);
  if (!wrapped && !s.peek_group(host::Delimiter::Brace)) {
    syntax::parse_block(s);  // fails with the parser's own error for a missing brace group
    throw std::logic_error("parse_block accepted a missing brace group");
  }
  const host::TokenTree tree = s.next_tree();
  const host::TokenTree& body = wrapped ? tree.stream[0] : tree;
  take_nodes(outer, f.outer_attributes);
  take_nodes(inner, f.inner_attributes);
  f.brace_span = body.delim_span();
  f.body = body.stream;
  f.original_body = body;
  return f;
}

MaybeItemFn MaybeItemFn::from_item_fn(NodePtr item) {
  if (!item || item->kind != Kind::ItemFn) throw std::logic_error("from_item_fn: not an ItemFn");
  MaybeItemFn f;
  syntax::Node* block = nullptr;
  for (syntax::Child& c : item->children) {
    if (!c.node) continue;
    switch (c.role) {
      case Role::Attr:
        (syntax::is_inner_attribute(*c.node) ? f.inner_attributes : f.outer_attributes)
            .push_back(std::move(c.node));
        break;
      case Role::Vis: f.visibility = std::move(c.node); break;
      case Role::Sig: f.signature = std::move(c.node); break;
      case Role::Block: block = c.node.get(); break;
      default: break;
    }
  }
  if (!f.visibility || !f.signature || !block) {
    throw std::logic_error("from_item_fn: ItemFn without visibility, signature or block");
  }
  syntax::Node* braces = block->node(Role::None);
  if (!braces || braces->kind != Kind::Group) {
    throw std::logic_error("from_item_fn: Block without its brace group");
  }
  f.brace_span = braces->spans;
  for (syntax::Child& c : braces->children) {
    if (!c.node) {
      f.body.push(c.token);
    } else if (c.role == Role::Attr) {
      f.inner_attributes.push_back(std::move(c.node));
    } else {
      syntax::print_regrouped(*c.node, f.body);
    }
  }
  return f;
}

MaybeItemFnView MaybeItemFn::as_ref() const {
  return MaybeItemFnView{outer_attributes, inner_attributes, *visibility, *signature,
                         brace_span,       body,             original_body};
}

}  // namespace vesk::lib
