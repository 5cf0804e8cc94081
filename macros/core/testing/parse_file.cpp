/*
 * Fills one File node in source order and returns null as soon as one part fails.
 */
#include "testing/parse_file.h"

#include "syntax/parse.h"

namespace vesk::syntax {

Node* parse_file(ParseStream& s) {
  Node* n = s.make(Kind::File);
  if (!parse_inner_attrs(s, *n)) return nullptr;
  while (!s.is_empty()) {
    if (!n->add(Role::Item, parse_item(s))) return nullptr;
  }
  return n;
}

}  // namespace vesk::syntax
