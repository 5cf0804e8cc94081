/*
 * Parses the declarations inside `fields(...)` into a list and prints that list back as tokens for
 * generated code. `parse_fields` walks the parenthesised group and hands each declaration to
 * `parse_field`, while the `print` overloads go the same way down, from list to field to marker.
 * Printing brings the spellings to one form: a marker before a name that has a value moves behind
 * the `=`, and a bare name gets an explicit empty value.
 */
#include "attr/fields.h"

#include "attr/kw.h"
#include "syntax/parse.h"
#include "quote/quote.h"

namespace vesk::attr {

namespace {

// Consumes a `%` or `?` marker, if one stands next, into `kind`.
void parse_marker(syntax::ParseStream& s, FieldKind& kind) {
  // Without a marker `kind` keeps what it had, which `parse_field` relies on when it calls this
  // twice.
  if (s.peek_punct("%")) {
    s.skip();
    kind = FieldKind::Display;
  } else if (s.peek_punct("?")) {
    s.skip();
    kind = FieldKind::Debug;
  }
}

bool expect_name_part(syntax::ParseStream& s, host::TokenBuilder& name) {
  return read_through_fragment(s, [&](syntax::ParseStream& in) {
    // The cast gives both returns of the lambda the type `bool`, as its deduced return type
    // requires.
    if (!in.peek_any_ident()) return static_cast<bool>(in.fail("expected ident"));
    name.push(*in.next_tree());
    return true;
  });
}

}  // namespace

bool parse_field(syntax::ParseStream& s, Field& field) {
  field = Field();
  parse_marker(s, field.kind);
  host::TokenBuilder name(s.arena());
  if (!expect_name_part(s, name)) return false;
  // A dot commits to another name part, so `a.` fails with "expected ident".
  while (s.peek_punct(".")) {
    name.push(*s.next_tree());
    if (!expect_name_part(s, name)) return false;
  }
  field.name = name.stream();
  if (s.peek_punct("=")) {
    s.skip();
    // `%a = ?b` ends up as Debug, while `%a = b` stays Display and is printed as `a = %b`.
    parse_marker(s, field.kind);  // a marker after `=` replaces one before the name
    field.value = syntax::parse_expr(s);
    if (!field.value) return false;
  }
  return true;
}

bool parse_fields(syntax::ParseStream& s, Fields& fields) {
  if (!kw::fields::parse(s)) return false;
  if (!s.peek_group(host::Delimiter::Parenthesis)) return s.fail("expected parentheses");
  syntax::Delimited parens(s);
  syntax::ParseStream& in = parens.inner;
  fields = Fields();
  fields.items.bind(s.arena());
  while (!in.is_empty()) {
    Fields::Item item;
    if (!parse_field(in, item.field)) return false;
    fields.items.push_back(item);
    // Reached without a comma after the last declaration, whose `comma` then stays null; in
    // `fields(a, b,)` the item `b` gets one and the loop condition ends the walk.
    if (in.is_empty()) break;
    if (!in.peek_punct(",")) return in.fail("expected `,`");
    fields.items.back().comma = in.next_tree();
  }
  parens.close();
  return true;
}

void print(FieldKind kind, host::TokenBuilder& out) {
  const host::Span site = host::Span::call_site();
  // `FieldKind::Value` matches neither test and prints nothing.
  if (kind == FieldKind::Debug) out.append(quote::quote<"?">(out.arena(), site));
  if (kind == FieldKind::Display) out.append(quote::quote<"%">(out.arena(), site));
}

void print(const Field& field, host::TokenStream vesk, host::TokenBuilder& out) {
  const host::Span site = host::Span::call_site();
  if (field.value) {
    out.append(field.name);
    out.append(quote::quote<"=">(out.arena(), site));
    print(field.kind, out);
    syntax::print_regrouped(*field.value, out);
  } else if (field.kind == FieldKind::Value) {
    out.append(quote::quote<"$name = $vesk::field::Empty">(
        out.arena(), site, quote::fill<"name">(field.name), quote::fill<"vesk">(vesk)));
  } else {
    print(field.kind, out);
    out.append(field.name);
  }
}

void print(const Fields& fields, host::TokenStream vesk, host::TokenBuilder& out) {
  for (const Fields::Item& item : fields.items) {
    print(item.field, vesk, out);
    // No separator is made up here: after `a, b` the output ends without a comma, so code that
    // appends more fields has to add it.
    if (item.comma) out.push(*item.comma);
  }
}

host::TokenStream print(host::Arena& arena, const Fields& fields, host::TokenStream vesk) {
  host::TokenBuilder out(arena);
  print(fields, vesk, out);
  return out.stream();
}

}  // namespace vesk::attr
