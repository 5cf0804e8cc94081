#include "expand/params.h"

#include "expand/visitors.h"
#include "quote/quote.h"

namespace vesk::expand {

using host::Str;
using host::TokenTree;

namespace ast = syntax::ast;

namespace {

bool is_value_type_name(Str text) {
  for (const Str name : VALUE_TYPE_NAMES) {
    if (name == text) return true;
  }
  return false;
}

// `#[cfg(...)]` or `#[cfg_attr(...)]` among a parameter's attributes.
bool is_conditional(host::Arena& arena, ast::Param param) {
  for (const ast::Attribute attr : param.attrs()) {
    const ast::Path path = attr.path();
    const Str name = path ? path_to_string(arena, path) : Str();
    if (name == "cfg" || name == "cfg_attr") return true;
  }
  return false;
}

}  // namespace

RecordType parse_from_ty(ast::Type ty) {
  // References and fragments' invisible groups are peeled in a loop: `&&mut str` and `&$t`
  // with `$t` = `&str` judge `str`.
  for (;;) {
    if (const ast::TypeReference ref = ast::TypeReference::cast(ty.node())) {
      ty = ref.referent();
    } else if (const ast::TypeGroup group = ast::TypeGroup::cast(ty.node())) {
      ty = group.inner();
    } else {
      break;
    }
  }
  const ast::TypePath path = ast::TypePath::cast(ty.node());
  const TokenTree* ident = path.path().last_segment().name();
  // A raw identifier's printed text starts with `r#`, which no value type name does.
  return ident && !ident->raw && is_value_type_name(ident->text) ? RecordType::Value
                                                                 : RecordType::Debug;
}

namespace {

// The work list of param_names, kept from one parameter to the next.
struct PatternWalk {
  struct Todo {
    ast::Pat pat;
    RecordType kind;
  };
  explicit PatternWalk(host::Arena& arena) : todo(arena), subs(arena) {}
  host::Vec<Todo> todo;
  host::Vec<ast::Pat> subs;
};

// Calls `bind` with every identifier that `pat` binds, in written order.
template <class Bind>
void each_pattern_binding(ast::Pat pat, RecordType kind, PatternWalk& walk, Bind&& bind) {
  // A plain identifier, most parameters, needs no work list.
  if (const ast::PatIdent ident = ast::PatIdent::cast(pat.node())) {
    if (const TokenTree* name = ident.name()) bind(*name, kind);
    return;
  }
  // An explicit work list instead of recursion: patterns may nest deeply.
  host::Vec<PatternWalk::Todo>& todo = walk.todo;
  host::Vec<ast::Pat>& subs = walk.subs;
  todo.clear();
  if (pat) todo.push_back(PatternWalk::Todo{pat, kind});
  while (!todo.empty()) {
    const PatternWalk::Todo t = todo.back();
    todo.pop_back();
    subs.clear();
    if (const ast::PatIdent ident = ast::PatIdent::cast(t.pat.node())) {
      if (const TokenTree* name = ident.name()) bind(*name, t.kind);
    } else if (const ast::PatRef ref = ast::PatRef::cast(t.pat.node())) {
      if (const ast::Pat sub = ref.inner()) todo.push_back(PatternWalk::Todo{sub, t.kind});
    } else if (const ast::PatStruct st = ast::PatStruct::cast(t.pat.node())) {
      for (const ast::FieldPat field : st.fields()) {
        if (const ast::Pat sub = field.pat()) subs.push_back(sub);
      }
    } else if (const ast::PatTuple tuple = ast::PatTuple::cast(t.pat.node())) {
      for (const ast::Pat sub : tuple.elems()) subs.push_back(sub);
    } else if (const ast::PatTupleStruct ts = ast::PatTupleStruct::cast(t.pat.node())) {
      for (const ast::Pat sub : ts.elems()) subs.push_back(sub);
    }
    // Wildcards, literals, slices, parenthesised and or-patterns, ... bind nothing here.
    // What destructures is walked in written order, every binding below it `Debug`.
    for (size_t i = subs.size(); i-- > 0;) {
      todo.push_back(PatternWalk::Todo{subs[i], RecordType::Debug});
    }
  }
}

}  // namespace

host::Vec<PatternBinding> param_names(host::Arena& arena, ast::Pat pat, RecordType kind) {
  host::Vec<PatternBinding> out(arena);
  PatternWalk walk(arena);
  each_pattern_binding(pat, kind, walk, [&](const TokenTree& name, RecordType k) {
    out.push_back(PatternBinding{name, k});
  });
  return out;
}

host::TokenStream ParamBinding::field_value(host::Arena& arena, host::TokenStream vesk) const {
  const host::Span call_site = host::Span::call_site();
  // Views of the binding's own names, which stay where they are for the rest of the call.
  const host::TokenStream user(&user_name, 1);
  const host::TokenStream real(&real_name, 1);
  using quote::fill;
  if (record_type == RecordType::Value) {
    return quote::quote<"$user = $real">(arena, call_site, fill<"user">(user), fill<"real">(real));
  }
  return quote::quote<"$user = $vesk::field::debug(&$real)">(
      arena, call_site, fill<"user">(user), fill<"real">(real), fill<"vesk">(vesk));
}

host::Vec<ParamBinding> param_bindings(host::Arena& arena, ast::ParamList params,
                                       ast::TypePath self_type) {
  host::Vec<ParamBinding> out(arena);
  size_t count = 0;
  for (const ast::Param param : params.params()) count += static_cast<bool>(param);
  out.reserve(count);
  PatternWalk walk(arena);
  bool conditional = false;
  auto bind = [&](const TokenTree& ident, RecordType kind) {
    if (self_type && !ident.raw && ident.text == "_self") {
      out.push_back(ParamBinding{TokenTree::ident("self", ident.span), ident, kind, conditional});
    } else {
      out.push_back(ParamBinding{ident, ident, kind, conditional});
    }
  };
  for (const ast::Param param : params.params()) {
    conditional = is_conditional(arena, param);
    if (param.is_receiver()) {
      bind(TokenTree::ident("self", param.span()), RecordType::Debug);
    } else if (const ast::FnArg arg = ast::FnArg::cast(param.node())) {
      if (!arg.pat() || !arg.ty()) continue;
      each_pattern_binding(arg.pat(), parse_from_ty(arg.ty()), walk, bind);
    }
    // A variadic `...` binds nothing that could be recorded.
  }
  return out;
}

}  // namespace vesk::expand
