#include "expand/params.h"

#include "expand/visitors.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::Str;
using host::TokenTree;
using syntax::Kind;
using syntax::Node;
using syntax::Role;

namespace {

bool is_value_type_name(Str text) {
  for (const Str name : VALUE_TYPE_NAMES) {
    if (name == text) return true;
  }
  return false;
}

// The last segment's identifier of a TypePath, null for a path without segments.
const TokenTree* last_segment_ident(const Node& type_path) {
  const Node* path = type_path.node(Role::Path);
  if (!path) return nullptr;
  const Node* last = nullptr;
  for (const syntax::Child& c : path->children) {
    if (c.node && c.node->kind == Kind::PathSegment) last = c.node;
  }
  return last ? last->token(Role::Name) : nullptr;
}

// The pattern children of a tuple or tuple-struct pattern's parenthesis group, or of a
// struct pattern's field patterns, in written order.
host::Vec<const Node*> destructured(host::Arena& arena, const Node& pat) {
  host::Vec<const Node*> out(arena);
  if (pat.kind == Kind::PatStruct) {
    if (const Node* fields = pat.group(host::Delimiter::Brace)) {
      for (const Node* field : fields->nodes(Role::Field)) {
        if (field->kind != Kind::FieldPat) continue;
        if (const Node* sub = field->node(Role::Pat)) out.push_back(sub);
      }
    }
  } else if (const Node* elems = pat.group(host::Delimiter::Parenthesis)) {
    for (const Node* sub : elems->nodes(Role::Pat)) out.push_back(sub);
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
bool is_conditional(host::Arena& arena, const Node& param) {
  for (const Node* attr : param.nodes(Role::Attr)) {
    const Node* path = attribute_path(*attr);
    const Str name = path ? path_to_string(arena, *path) : Str();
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
  // A raw identifier's printed text starts with `r#`, which no value type name does.
  return ident && !ident->raw && is_value_type_name(ident->text) ? RecordType::Value
                                                                 : RecordType::Debug;
}

host::Vec<PatternBinding> param_names(host::Arena& arena, const Node& pat, RecordType kind) {
  // An explicit work list instead of recursion: patterns may nest deeply.
  struct Todo {
    const Node* pat;
    RecordType kind;
  };
  host::Vec<PatternBinding> out(arena);
  host::Vec<Todo> todo(arena);
  todo.push_back(Todo{&pat, kind});
  while (!todo.empty()) {
    const Todo t = todo.back();
    todo.pop_back();
    switch (t.pat->kind) {
      case Kind::PatIdent:
        if (const TokenTree* name = t.pat->token(Role::Name)) {
          out.push_back(PatternBinding{*name, t.kind});
        }
        break;
      case Kind::PatRef:
        if (const Node* sub = t.pat->node(Role::Pat)) todo.push_back(Todo{sub, t.kind});
        break;
      case Kind::PatStruct:
      case Kind::PatTuple:
      case Kind::PatTupleStruct: {
        const host::Vec<const Node*> subs = destructured(arena, *t.pat);
        for (size_t i = subs.size(); i-- > 0;) todo.push_back(Todo{subs[i], RecordType::Debug});
        break;
      }
      default:
        break;  // wildcards, literals, slices, parenthesised, or-patterns, ... bind nothing here
    }
  }
  return out;
}

host::TokenStream ParamBinding::field_value(host::Arena& arena, host::TokenStream vesk) const {
  const host::Span call_site = host::Span::call_site();
  const host::TokenStream user = host::one(arena, user_name);
  const host::TokenStream real = host::one(arena, real_name);
  if (record_type == RecordType::Value) {
    return syntax::quote(arena, "$user = $real", call_site, {{"user", user}, {"real", real}});
  }
  return syntax::quote(arena, "$user = $vesk::field::debug(&$real)", call_site,
                       {{"user", user}, {"real", real}, {"vesk", vesk}});
}

host::Vec<ParamBinding> param_bindings(host::Arena& arena, const Node& params,
                                       const Node* self_type) {
  host::Vec<ParamBinding> out(arena);
  bool conditional = false;
  auto bind = [&](const TokenTree& ident, RecordType kind) {
    if (self_type && !ident.raw && ident.text == "_self") {
      out.push_back(ParamBinding{TokenTree::ident("self", ident.span), ident, kind, conditional});
    } else {
      out.push_back(ParamBinding{ident, ident, kind, conditional});
    }
  };
  for (const Node* param : params.nodes(Role::Param)) {
    conditional = is_conditional(arena, *param);
    if (param->kind == Kind::Receiver) {
      bind(TokenTree::ident("self", param->span()), RecordType::Debug);
    } else if (param->kind == Kind::FnArg) {
      const Node* pat = param->node(Role::Pat);
      const Node* ty = param->node(Role::Type);
      if (!pat || !ty) continue;
      for (const PatternBinding& b : param_names(arena, *pat, parse_from_ty(*ty))) {
        bind(b.ident, b.record_type);
      }
    }
    // A variadic `...` binds nothing that could be recorded.
  }
  return out;
}

}  // namespace vesk::expand
