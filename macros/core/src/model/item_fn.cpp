#include "model/item_fn.h"

#include "host/internal.h"
#include "syntax/parse.h"

namespace vesk::model {

namespace ast = syntax::ast;

using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

// Where both readings meet: the attributes, in written order, split by their style.
MaybeItemFn assemble(host::Arena& arena, const host::Vec<ast::Attribute>& attributes,
                     ast::Visibility visibility, ast::Signature signature,
                     host::DelimSpan brace_span, host::TokenStream body,
                     const host::TokenTree* original_body) {
  MaybeItemFn f;
  f.outer_attributes = host::Vec<ast::Attribute>(arena);
  f.inner_attributes = host::Vec<ast::Attribute>(arena);
  for (const ast::Attribute attr : attributes) {
    (attr.is_inner() ? f.inner_attributes : f.outer_attributes).push_back(attr);
  }
  f.visibility = visibility;
  f.signature = signature;
  f.brace_span = brace_span;
  f.body = body;
  f.original_body = original_body;
  return f;
}

void append(const Node& holder, host::Vec<ast::Attribute>& into) {
  for (const ast::Attribute attr : ast::Nodes<ast::Attribute>(&holder, Role::Attr)) {
    into.push_back(attr);
  }
}

}  // namespace

bool MaybeItemFn::parse(syntax::ParseStream& s, MaybeItemFn& f) {
  host::Arena& arena = s.arena();
  f = MaybeItemFn();
  Node outer(arena, Kind::ItemFn);
  if (!syntax::parse_outer_attrs(s, outer)) return false;
  const ast::Visibility visibility = ast::Visibility::cast(syntax::parse_visibility(s));
  if (!visibility) return false;
  const ast::Signature signature = ast::Signature::cast(syntax::parse_signature(s));
  if (!signature) return false;
  Node inner(arena, Kind::ItemFn);
  if (!syntax::parse_inner_attrs(s, inner)) return false;
  // A body that a declarative macro passed on as a `$body:block` fragment arrives wrapped in
  // an invisible group; the braces inside it are the body.
  const host::TokenTree* next = s.peek_tree();
  const bool wrapped = next && next->is_group(host::Delimiter::None) &&
                       next->stream.size() == 1 && next->stream[0].is_group(host::Delimiter::Brace);
  if (!wrapped && !s.peek_group(host::Delimiter::Brace)) {
    // Fails with the parser's own error for a missing brace group.
    if (!syntax::parse_block(s)) return false;
    host::internal_error("parse_block accepted a missing brace group");
  }
  const host::TokenTree* tree = s.next_tree();
  const host::TokenTree& body = wrapped ? tree->stream[0] : *tree;
  host::Vec<ast::Attribute> attributes(arena);
  append(outer, attributes);
  append(inner, attributes);
  f = assemble(arena, attributes, visibility, signature, body.delim_span(), body.stream, &body);
  return true;
}

MaybeItemFn MaybeItemFn::from_item_fn(ast::ItemFn item) {
  const ast::Block block = item.block();
  if (!item || !item.vis() || !item.sig() || !block.braces()) {
    host::internal_error("from_item_fn: not an ItemFn with visibility, signature and block");
  }
  host::Arena& arena = item->arena();
  host::Vec<ast::Attribute> attributes(arena);
  for (const ast::Attribute attr : item.attrs()) attributes.push_back(attr);
  for (const ast::Attribute attr : block.inner_attrs()) attributes.push_back(attr);
  host::TokenBuilder body(arena);
  for (const ast::Stmt stmt : block.stmts()) syntax::print_regrouped(*stmt, body);
  // The braces as the compiler gave them hold exactly these statements unless inner
  // attributes were taken out of them.
  const host::TokenTree* original = block.inner_attrs().empty() ? block.braces()->original : nullptr;
  return assemble(arena, attributes, item.vis(), item.sig(), block.braces()->spans, body.stream(),
                  original);
}

host::Str MaybeItemFn::name(host::Arena& arena) const {
  const host::TokenTree* name = signature.name();
  return name ? name->ident_text(arena) : host::Str();
}

}  // namespace vesk::model
