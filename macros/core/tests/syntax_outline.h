// A compact outline of a syntax tree for parser tests: node kinds with their nested nodes,
// tokens left out, groups and path segments see-through, a Path shown with the generic
// arguments of its segments only. `&'a Vec<u8>` outlines as
// `TypeReference(Lifetime TypePath(Path(GenericArgs(TypePath(Path)))))`.
#pragma once

#include <string>

#include "syntax/node.h"
#include "testing/kind_name.h"

namespace vesk::syntax::testing {

inline std::string outline_children(const Node& node);

inline std::string outline(const Node& node) {
  if (node.kind == Kind::Group || node.kind == Kind::PathSegment) return outline_children(node);
  std::string inner = outline_children(node);
  std::string out = kind_name(node.kind);
  if (!inner.empty()) out += "(" + inner + ")";
  return out;
}

inline std::string outline_children(const Node& node) {
  std::string out;
  for (const Child& c : node.children) {
    if (!c.node) continue;
    std::string part = outline(*c.node);
    if (part.empty()) continue;
    if (!out.empty()) out += " ";
    out += part;
  }
  return out;
}

}  // namespace vesk::syntax::testing
