#include "attr/fields.h"

#include "attr/kw.h"
#include "syntax/parse.h"
#include "syntax/template.h"

namespace vesk::attr {

namespace {

// Consumes a `%` or `?` marker, if one stands next, into `kind`.
void parse_marker(syntax::ParseStream& s, FieldKind& kind) {
  if (s.peek_punct("%")) {
    s.skip();
    kind = FieldKind::Display;
  } else if (s.peek_punct("?")) {
    s.skip();
    kind = FieldKind::Debug;
  }
}

host::TokenTree expect_name_part(syntax::ParseStream& s) {
  return read_through_fragment(s, [](syntax::ParseStream& in) {
    if (!in.peek_any_ident()) throw in.error("expected ident");
    return in.next_tree();
  });
}

}  // namespace

Field parse_field(syntax::ParseStream& s) {
  Field field;
  parse_marker(s, field.kind);
  field.name.push(expect_name_part(s));
  while (s.peek_punct(".")) {
    field.name.push(s.next_tree());
    field.name.push(expect_name_part(s));
  }
  if (s.peek_punct("=")) {
    s.skip();
    parse_marker(s, field.kind);  // a marker after `=` replaces one before the name
    field.value.emplace(syntax::parse_expr(s));
  }
  return field;
}

Fields parse_fields(syntax::ParseStream& s) {
  kw::fields::parse(s);
  if (!s.peek_group(host::Delimiter::Parenthesis)) throw s.error("expected parentheses");
  syntax::ParseStream in = s.enter(*s.peek_tree());
  s.skip();
  Fields fields;
  while (!in.is_empty()) {
    fields.items.push_back(Fields::Item{parse_field(in), std::nullopt});
    if (in.is_empty()) break;
    if (!in.peek_punct(",")) throw in.error("expected `,`");
    fields.items.back().comma = in.next_tree();
  }
  return fields;
}

void print(FieldKind kind, host::TokenStream& out) {
  if (kind == FieldKind::Value) return;
  const char marker = kind == FieldKind::Debug ? '?' : '%';
  out.push(host::TokenTree::punct(marker, host::Spacing::Alone, host::Span::call_site()));
}

void print(const Field& field, const host::TokenStream& vesk, host::TokenStream& out) {
  const host::Span site = host::Span::call_site();
  if (field.value) {
    out.append(field.name);
    out.push(host::TokenTree::punct('=', host::Spacing::Alone, site));
    print(field.kind, out);
    out.append(field.value->tokens());
  } else if (field.kind == FieldKind::Value) {
    out.append(syntax::quote("$name = $vesk::field::Empty", site,
                             {{"name", field.name}, {"vesk", vesk}}));
  } else {
    print(field.kind, out);
    out.append(field.name);
  }
}

void print(const Fields& fields, const host::TokenStream& vesk, host::TokenStream& out) {
  for (const Fields::Item& item : fields.items) {
    print(item.field, vesk, out);
    if (item.comma) out.push(*item.comma);
  }
}

host::TokenStream print(const Fields& fields, const host::TokenStream& vesk) {
  host::TokenStream out;
  print(fields, vesk, out);
  return out;
}

}  // namespace vesk::attr
