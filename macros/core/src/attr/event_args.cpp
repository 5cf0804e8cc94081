// `err` / `ret` options: `(Debug)`, `(Display)`, `(level = ...)`, or one of each.
#include "attr/args.h"
#include "syntax/lookahead.h"

namespace vesk::attr {

namespace {

// One entry inside the parentheses. An entry may read nothing at all, which makes `()`,
// `(,)` and a trailing comma after a level acceptable.
bool parse_entry(syntax::ParseStream& in, EventArgs& event) {
  if (kw::level::peek(in)) {
    if (event.level) return in.fail("expected only a single `level` argument");
    return parse_level(in, event.level.emplace());
  }
  if (event.format_mode != FormatMode::Default) {
    return in.fail("expected only a single format argument");
  }
  const host::TokenTree* next = peek_through_fragment(in);
  if (!is_plain_ident(next)) return true;
  const host::TokenTree& mode = *next;
  in.skip();
  if (mode.is_ident("Debug")) {
    event.format_mode = FormatMode::Debug;
  } else if (mode.is_ident("Display")) {
    event.format_mode = FormatMode::Display;
  } else {
    return in.fail_at(mode, "unknown event formatting mode, expected either `Debug` or `Display`");
  }
  return true;
}

}  // namespace

bool EventArgs::parse(syntax::ParseStream& s, EventArgs& event) {
  event = EventArgs();
  if (!s.peek_group(host::Delimiter::Parenthesis)) return true;
  syntax::Delimited parens(s);
  syntax::ParseStream& in = parens.inner;
  if (!parse_entry(in, event)) return false;
  if (!in.is_empty()) {
    if (!in.peek_punct(",")) return syntax::fail_expected_comma_or(in, ")");
    in.skip();
    if (!parse_entry(in, event)) return false;
  }
  // Anything after the second entry is reported by the whole-stream check.
  parens.close();
  return true;
}

Level level(const EventArgs& event, const Level& default_level) {
  return event.level ? *event.level : default_level;
}

}  // namespace vesk::attr
