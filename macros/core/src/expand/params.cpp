#include "expand/params.h"

#include "expand/visitors.h"
#include "host/str_map.h"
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

// Which bindings below an or-pattern are recorded: those whose name every other
// alternative binds too (the compiler insists on it, but a macro may hand over anything).
// `names` maps each such name to `required`; no map: no or-pattern above, every binding.
struct OrFilter {
  const host::StrMap* names = nullptr;
  uint32_t required = 0;

  bool passes(Str name) const {
    if (!names) return true;
    const uint32_t* seen = names->find(name);
    return seen && *seen == required;
  }
};

// The work lists of param_names, kept from one parameter to the next.
struct PatternWalk {
  struct Todo {
    ast::Pat pat;
    RecordType kind;
    OrFilter filter;
  };
  explicit PatternWalk(host::Arena& arena) : todo(arena), subs(arena), scan(arena) {}
  host::Vec<Todo> todo;
  host::Vec<ast::Pat> subs;
  host::Vec<ast::Pat> scan;  // names_in_alternatives
};

// The filter for the first alternative of `alternatives`: the names that every later
// alternative binds somewhere and that `outer` lets through. Each alternative's patterns
// are walked once, with a work list.
OrFilter names_in_alternatives(host::Arena& arena, ast::PatOr alternatives, OrFilter outer,
                               host::Vec<ast::Pat>& scan) {
  host::StrMap* names = arena.make(host::StrMap(arena));
  uint32_t index = 0;  // of the alternative being walked, from 1 after the first
  bool first = true;
  for (const ast::Pat alternative : alternatives.alternatives()) {
    if (first) {
      first = false;
      continue;
    }
    ++index;
    scan.clear();
    if (alternative) scan.push_back(alternative);
    while (!scan.empty()) {
      const syntax::Node* n = scan.back().node();
      scan.pop_back();
      if (const ast::PatIdent ident = ast::PatIdent::cast(n); ident && ident.name()) {
        const Str name = ident.name()->text;
        // Counted once per alternative: the value is the last alternative that bound it
        // while every one before it did too.
        if (index == 1) {
          if (outer.passes(name)) names->insert(name, 1);
        } else if (const uint32_t* seen = names->find(name); seen && *seen == index - 1) {
          names->assign(name, index);
        }
      }
      for (const syntax::Child& c : n->children) {
        if (!c.node) continue;
        if (syntax::is_pat(c.node->kind)) {
          scan.push_back(ast::Pat::cast(c.node));
        } else if (c.node->kind == syntax::Kind::Group) {
          // The contents of tuples, slices, structs, parentheses and invisible groups.
          for (const syntax::Child& g : c.node->children) {
            if (!g.node) continue;
            if (syntax::is_pat(g.node->kind)) scan.push_back(ast::Pat::cast(g.node));
            if (g.node->kind == syntax::Kind::FieldPat) {
              if (const ast::Pat sub = ast::FieldPat::cast(g.node).pat()) scan.push_back(sub);
            }
          }
        }
      }
    }
  }
  if (index == 0) return outer;  // `| p`: one alternative
  return OrFilter{names, index};
}

// Calls `bind` with every identifier that `pat` binds, in written order: through
// identifier patterns (and what follows their `@`), references, `box`, parentheses, a
// macro's invisible group, tuples, tuple structs, structs and slices (a rest `rest @ ..`
// included), and the first alternative of an or-pattern (its names that every other
// alternative binds). Literals, ranges, paths, wildcards, macros and const blocks bind
// nothing.
template <class Bind>
void each_pattern_binding(host::Arena& arena, ast::Pat pat, RecordType kind, PatternWalk& walk,
                          Bind&& bind) {
  // A plain identifier, most parameters, needs no work list.
  if (const ast::PatIdent ident = ast::PatIdent::cast(pat.node()); ident && !ident.sub()) {
    if (const TokenTree* name = ident.name()) bind(*name, kind);
    return;
  }
  // An explicit work list instead of recursion: patterns may nest deeply.
  host::Vec<PatternWalk::Todo>& todo = walk.todo;
  host::Vec<ast::Pat>& subs = walk.subs;
  todo.clear();
  if (pat) todo.push_back(PatternWalk::Todo{pat, kind, OrFilter{}});
  while (!todo.empty()) {
    const PatternWalk::Todo t = todo.back();
    todo.pop_back();
    subs.clear();
    const syntax::Node* n = t.pat.node();
    // What only wraps the value keeps its kind: `&x: &u32`, `(x): u32` and `$x` are
    // values; what destructures it makes every binding below `Debug`.
    ast::Pat wrapped;
    if (const ast::PatIdent ident = ast::PatIdent::cast(n)) {
      const TokenTree* name = ident.name();
      if (name && t.filter.passes(name->text)) bind(*name, t.kind);
      wrapped = ident.sub();  // `whole @ Some(part)`: the same value again
    } else if (const ast::PatRef ref = ast::PatRef::cast(n)) {
      wrapped = ref.inner();
    } else if (const ast::PatParen paren = ast::PatParen::cast(n)) {
      wrapped = paren.inner();
    } else if (const ast::PatGroup group = ast::PatGroup::cast(n)) {
      wrapped = group.inner();
    } else if (const ast::PatOr alternatives = ast::PatOr::cast(n)) {
      const ast::Pat first = alternatives.alternatives().first();
      if (first) {
        todo.push_back(PatternWalk::Todo{
            first, t.kind, names_in_alternatives(arena, alternatives, t.filter, walk.scan)});
      }
    } else if (const ast::PatBox boxed = ast::PatBox::cast(n)) {
      if (const ast::Pat sub = boxed.inner()) subs.push_back(sub);
    } else if (const ast::PatStruct st = ast::PatStruct::cast(n)) {
      for (const ast::FieldPat field : st.fields()) {
        if (const ast::Pat sub = field.pat()) subs.push_back(sub);
      }
    } else if (const ast::PatTuple tuple = ast::PatTuple::cast(n)) {
      for (const ast::Pat sub : tuple.elems()) subs.push_back(sub);
    } else if (const ast::PatTupleStruct ts = ast::PatTupleStruct::cast(n)) {
      for (const ast::Pat sub : ts.elems()) subs.push_back(sub);
    } else if (const ast::PatSlice slice = ast::PatSlice::cast(n)) {
      for (const ast::Pat sub : slice.elems()) subs.push_back(sub);
    }
    if (wrapped) todo.push_back(PatternWalk::Todo{wrapped, t.kind, t.filter});
    // What destructures is walked in written order, every binding below it `Debug`.
    for (size_t i = subs.size(); i-- > 0;) {
      todo.push_back(PatternWalk::Todo{subs[i], RecordType::Debug, t.filter});
    }
  }
}

}  // namespace

host::Vec<PatternBinding> param_names(host::Arena& arena, ast::Pat pat, RecordType kind) {
  host::Vec<PatternBinding> out(arena);
  PatternWalk walk(arena);
  each_pattern_binding(arena, pat, kind, walk, [&](const TokenTree& name, RecordType k) {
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
      each_pattern_binding(arena, arg.pat(), parse_from_ty(arg.ty()), walk, bind);
    }
    // A variadic `...` binds nothing that could be recorded.
  }
  return out;
}

}  // namespace vesk::expand
