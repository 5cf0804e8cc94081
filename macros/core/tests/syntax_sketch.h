// A compact text picture of a syntax tree for parser tests: pattern, signature and item
// nodes are drawn as `Kind(children)` (the `Pat` prefix dropped), groups with their
// delimiters, and every other node (paths, types, expressions, blocks, attributes) as
// `{its tokens}`, so the picture shows the shapes under test and nothing else.
#pragma once

#include <cstddef>
#include <string>

#include "syntax/node.h"
#include "testing/kind_name.h"
#include "syntax_test_util.h"

namespace vesk::syntax::testing {

inline bool drawn_as_shape(Kind k) {
  return (is_pat(k) || k == Kind::FieldPat || k == Kind::Signature || k == Kind::Receiver ||
          k == Kind::FnArg || k == Kind::Variadic || k == Kind::ReturnType || k == Kind::Abi ||
          category(k) == Category::Item || k == Kind::FieldDef || k == Kind::Variant || k == Kind::UseTree ||
          k == Kind::Macro || k == Kind::File);
}

inline const char* open_of(host::Delimiter d) {
  switch (d) {
    case host::Delimiter::Parenthesis: return "(";
    case host::Delimiter::Brace: return "{";
    case host::Delimiter::Bracket: return "[";
    case host::Delimiter::None: return "«";
  }
  return "";
}

inline const char* close_of(host::Delimiter d) {
  switch (d) {
    case host::Delimiter::Parenthesis: return ")";
    case host::Delimiter::Brace: return "}";
    case host::Delimiter::Bracket: return "]";
    case host::Delimiter::None: return "»";
  }
  return "";
}

// Joins pieces with one space, except after a joint punct (so `::`, `..=`, `'a` stay whole).
struct Joiner {
  std::string out;
  bool glue = false;
  void add(const std::string& piece, bool joint_after = false) {
    if (!out.empty() && !glue) out += ' ';
    out += piece;
    glue = joint_after;
  }
  void add(const host::TokenTree& t);
};

inline std::string draw_tokens(host::TokenStream ts) {
  Joiner j;
  for (const host::TokenTree& t : ts) j.add(t);
  return j.out;
}

inline void Joiner::add(const host::TokenTree& t) {
  switch (t.kind) {
    case host::TokenKind::Ident: add(host::ident_text(t)); break;
    case host::TokenKind::Literal: add(host::str(t.text)); break;
    case host::TokenKind::Punct:
      add(std::string(1, t.ch), t.spacing == host::Spacing::Joint);
      break;
    case host::TokenKind::Group:
      add(std::string(open_of(t.delimiter)) + draw_tokens(t.stream) + close_of(t.delimiter));
      break;
  }
}

inline std::string sketch(const Node& n) {
  if (n.kind != Kind::Group && !drawn_as_shape(n.kind)) return "{" + draw_tokens(print(n)) + "}";
  Joiner j;
  for (const Child& c : n.children) {
    if (c.node && c.node->kind == Kind::Visibility && c.node->children.empty()) continue;
    if (c.node) {
      j.add(sketch(*c.node));
    } else {
      j.add(*c.token);
    }
  }
  const std::string& out = j.out;
  if (n.kind == Kind::Group) return std::string(open_of(n.delim)) + out + close_of(n.delim);
  std::string name = kind_name(n.kind);
  if (is_pat(n.kind) && name.rfind("Pat", 0) == 0) name = name.substr(3);
  return name + "(" + out + ")";
}

// An input and the sketch of the tree it must parse into.
struct ShapeCase {
  const char* src;
  const char* shape;
};

// Each case must parse all of its input with `fn`, print back exactly, and have its shape.
template <size_t N>
void expect_shapes(const ShapeCase (&cases)[N], const ParseFn& fn) {
  for (const ShapeCase& c : cases) {
    Parsed p = parse_all(c.src, fn);
    if (p.node) {
      EXPECT_EQ(sketch(*p.node), c.shape) << c.src;
    }
  }
}

}  // namespace vesk::syntax::testing
