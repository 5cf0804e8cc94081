// Small syntax-tree utilities shared by code generation: path text for comparisons, a
// renamer for identifiers and `Self`-like path types, and the eraser of `impl Trait`.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/str.h"
#include "host/str_map.h"
#include "host/token.h"
#include "host/vec.h"
#include "syntax/ast.h"
#include "syntax/node.h"

namespace vesk::expand {

// The path's segment identifiers (raw ones with `r#`) joined by "::", without a leading
// `::` and without generic arguments: `::std::boxed::Box::<u8>::pin` gives
// "std::boxed::Box::pin".
host::Str path_to_string(host::Arena& arena, syntax::ast::Path path);

// Renames identifiers and replaces whole path types by name inside the tree it walks (start
// it with `walk(expr)`). Macro arguments are never entered.
class IdentAndTypesRenamer : public syntax::VisitorMut {
 public:
  struct TypeReplacement {
    host::Str name;                   // compared with path_to_string of a path type
    syntax::Node* replacement;        // a TypePath; a copy goes in every matching place
  };
  struct IdentRename {
    host::TokenTree from;  // compared by printed text, spans ignored
    host::TokenTree to;    // put in place with its own text and span
  };

  explicit IdentAndTypesRenamer(host::Arena& arena)
      : type_replacements(arena), ident_renames(arena), arena_(&arena) {}

  host::Vec<TypeReplacement> type_replacements;
  host::Vec<IdentRename> ident_renames;

  // Applies every rename in list order to the identifier as already renamed, so (a, b)
  // followed by (b, c) turns `a` into `c`.
  void visit_ident(const host::TokenTree*& ident) override;
  // Replaces a matching path type; never descends into the visited type.
  void visit_type(syntax::Node*& ty) override;

 private:
  // For each text that some rename matches, the rename whose `to` an identifier of that text
  // ends up as, the whole list applied; built on the first visit, so a walk costs constant
  // time per identifier instead of the length of the list.
  host::StrMap final_rename_;
  bool indexed_ = false;
  void index_renames();
  host::Arena* arena_;
};

// Replaces every `impl Trait` type, and every never type `!`, by `_` carrying the replaced
// type's span. Other types are walked, so the erasure happens at any depth.
class ImplTraitEraser : public syntax::VisitorMut {
 public:
  void visit_type(syntax::Node*& ty) override;
};

// An erased copy of `ty`, suitable for the type of a `let` binding; `ty` is unchanged.
syntax::Node* erase_impl_trait(const syntax::Node& ty);

}  // namespace vesk::expand
