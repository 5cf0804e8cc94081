#include "expand/params.h"

#include <algorithm>
#include <utility>

#include "expand/visitors.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::TokenTree;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

bool is_value_type_name(std::string_view text) {
  return std::find(VALUE_TYPE_NAMES.begin(), VALUE_TYPE_NAMES.end(), text) !=
         VALUE_TYPE_NAMES.end();
}

// The last segment's identifier of a TypePath, null for a path without segments.
const TokenTree* last_segment_ident(const Node& type_path) {
  const Node* path = type_path.node(Role::Path);
  if (!path) return nullptr;
  const Node* last = nullptr;
  for (const syntax::Child& c : path->children) {
    if (c.node && c.node->kind == Kind::PathSegment) last = c.node.get();
  }
  return last ? last->token(Role::Name) : nullptr;
}

// The pattern children of a tuple or tuple-struct pattern's parenthesis group, or of a
// struct pattern's field patterns, in written order.
std::vector<const Node*> destructured(const Node& pat) {
  std::vector<const Node*> out;
  if (pat.kind == Kind::PatStruct) {
    if (const Node* fields = pat.group(host::Delimiter::Brace)) {
      for (const Node* field : fields->nodes(Role::Field)) {
        if (field->kind != Kind::FieldPat) continue;
        if (const Node* sub = field->node(Role::Pat)) out.push_back(sub);
      }
    }
  } else if (const Node* elems = pat.group(host::Delimiter::Parenthesis)) {
    out = elems->nodes(Role::Pat);
  }
  return out;
}

// The path of an attribute, also when a macro passed it on as `#[$m]` or `#[$p(...)]`, where
// an invisible group holds the attribute's contents or its path.
const Node* attribute_path(const Node& attr) {
  const Node* at = attr.group(host::Delimiter::Bracket);
  while (at) {
    if (const Node* path = at->node(Role::Path); path && path->kind == Kind::Path) return path;
    const Node* inner = at->node(Role::Path);
    at = inner ? inner : at->group(host::Delimiter::None);
  }
  return nullptr;
}

// `#[cfg(...)]` or `#[cfg_attr(...)]` among a parameter's attributes.
bool is_conditional(const Node& param) {
  for (const Node* attr : param.nodes(Role::Attr)) {
    const Node* path = attribute_path(*attr);
    const std::string name = path ? path_to_string(*path) : std::string();
    if (name == "cfg" || name == "cfg_attr") return true;
  }
  return false;
}

// The type inside a TypeGroup: a macro's `$t:ty` fragment, judged as the type it holds.
const Node* grouped_type(const Node& group) {
  const Node* g = group.group(host::Delimiter::None);
  return g ? g->node(Role::Type) : nullptr;
}

}  // namespace

RecordType parse_from_ty(const Node& ty) {
  const Node* t = &ty;
  // References and fragments' invisible groups are peeled in a loop: `&&mut str` and `&$t`
  // with `$t` = `&str` judge `str`.
  while (t->kind == Kind::TypeReference || t->kind == Kind::TypeGroup) {
    t = t->kind == Kind::TypeReference ? t->node(Role::Type) : grouped_type(*t);
    if (!t) return RecordType::Debug;
  }
  if (t->kind != Kind::TypePath) return RecordType::Debug;
  const TokenTree* ident = last_segment_ident(*t);
  return ident && is_value_type_name(ident->ident_text()) ? RecordType::Value : RecordType::Debug;
}

std::vector<PatternBinding> param_names(const Node& pat, RecordType kind) {
  // An explicit work list instead of recursion: patterns may nest deeply.
  std::vector<PatternBinding> out;
  std::vector<std::pair<const Node*, RecordType>> todo{{&pat, kind}};
  while (!todo.empty()) {
    auto [p, k] = todo.back();
    todo.pop_back();
    switch (p->kind) {
      case Kind::PatIdent:
        if (const TokenTree* name = p->token(Role::Name)) out.push_back({*name, k});
        break;
      case Kind::PatRef:
        if (const Node* sub = p->node(Role::Pat)) todo.emplace_back(sub, k);
        break;
      case Kind::PatStruct:
      case Kind::PatTuple:
      case Kind::PatTupleStruct: {
        std::vector<const Node*> subs = destructured(*p);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
          todo.emplace_back(*it, RecordType::Debug);
        }
        break;
      }
      default:
        break;  // wildcards, literals, slices, parenthesised, or-patterns, ... bind nothing here
    }
  }
  return out;
}

host::TokenStream ParamBinding::field_value(const host::TokenStream& vesk) const {
  const host::Span call_site = host::Span::call_site();
  if (record_type == RecordType::Value) {
    return syntax::quote("$user = $real", call_site,
                         {{"user", syntax::one(user_name)}, {"real", syntax::one(real_name)}});
  }
  return syntax::quote(
      "$user = $vesk::field::debug(&$real)", call_site,
      {{"user", syntax::one(user_name)}, {"real", syntax::one(real_name)}, {"vesk", vesk}});
}

std::vector<ParamBinding> param_bindings(const Node& params, const Node* self_type) {
  std::vector<ParamBinding> out;
  bool conditional = false;
  auto bind = [&](const TokenTree& ident, RecordType kind) {
    if (self_type && !ident.raw && ident.text == "_self") {
      out.push_back({TokenTree::ident("self", ident.span), ident, kind, conditional});
    } else {
      out.push_back({ident, ident, kind, conditional});
    }
  };
  for (const Node* param : params.nodes(Role::Param)) {
    conditional = is_conditional(*param);
    if (param->kind == Kind::Receiver) {
      bind(TokenTree::ident("self", param->span()), RecordType::Debug);
    } else if (param->kind == Kind::FnArg) {
      const Node* pat = param->node(Role::Pat);
      const Node* ty = param->node(Role::Type);
      if (!pat || !ty) continue;
      for (const PatternBinding& b : param_names(*pat, parse_from_ty(*ty))) {
        bind(b.ident, b.record_type);
      }
    }
    // A variadic `...` binds nothing that could be recorded.
  }
  return out;
}

}  // namespace vesk::expand
