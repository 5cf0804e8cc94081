#include "testing/parse_file.h"

#include "syntax/parse.h"

namespace vesk::syntax {

NodePtr parse_file(ParseStream& s) {
  NodePtr n = make_node(Kind::File);
  parse_inner_attrs(s, *n);
  while (!s.is_empty()) n->add(Role::Item, parse_item(s));
  return n;
}

}  // namespace vesk::syntax
