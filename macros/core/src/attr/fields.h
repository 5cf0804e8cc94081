// Custom field declarations: `fields(a, b.c = expr, ?d, e = %f, ...)`.
#pragma once

#include <cstdint>

#include "host/token.h"
#include "host/vec.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::attr {

// Which formatting marker applies to a field: `?` (Debug), `%` (Display) or none (Value).
enum class FieldKind : uint8_t { Debug, Display, Value };

struct Field {
  // The dotted name as written: identifier (`.` identifier)*, each token with its span.
  // Any identifier is allowed, keywords included (`type`, `self`).
  host::TokenStream name;
  // The expression after `=`; null when the declaration has none.
  syntax::Node* value = nullptr;
  FieldKind kind = FieldKind::Value;

  // The first and the last identifier of the name (the same token for `a`).
  const host::TokenTree& first_ident() const { return name[0]; }
  const host::TokenTree& last_ident() const { return name[name.size() - 1]; }
};

// The declarations in order, each with the comma written after it (the last one has a
// comma only when the user wrote a trailing one).
struct Fields {
  struct Item {
    Field field;
    const host::TokenTree* comma = nullptr;
  };
  host::Vec<Item> items;

  bool empty() const { return items.empty(); }
  size_t size() const { return items.size(); }
};

// Parses `fields(...)` from the current position, which holds the keyword `fields`.
bool parse_fields(syntax::ParseStream& s, Fields& out);
// Parses one declaration.
bool parse_field(syntax::ParseStream& s, Field& out);

// Printing; tokens the declaration does not supply (`=`, markers, `$vesk::field::Empty`)
// carry the call-site span, `vesk` being the tokens that name the library:
//   with a value:             name = [marker] value   (a marker always after `=`)
//   no value, kind Value:     name = $vesk::field::Empty
//   no value, Debug/Display:  marker name
// `Fields` prints each field followed by its own comma, if it had one.
void print(FieldKind kind, host::TokenBuilder& out);
void print(const Field& field, host::TokenStream vesk, host::TokenBuilder& out);
void print(const Fields& fields, host::TokenStream vesk, host::TokenBuilder& out);
host::TokenStream print(host::Arena& arena, const Fields& fields, host::TokenStream vesk);

}  // namespace vesk::attr
