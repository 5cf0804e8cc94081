// `err` / `ret` options: `(Debug)`, `(Display)`, `(level = ...)`, or one of each.
#include "attr/args.h"

namespace vesk::attr {

namespace {

// One entry inside the parentheses. An entry may read nothing at all, which makes `()`,
// `(,)` and a trailing comma after a level acceptable.
void parse_entry(syntax::ParseStream& in, EventArgs& event) {
  if (kw::level::peek(in)) {
    if (event.level) throw in.error("expected only a single `level` argument");
    event.level = parse_level(in);
    return;
  }
  if (event.format_mode != FormatMode::Default) {
    throw in.error("expected only a single format argument");
  }
  const host::TokenTree* next = peek_through_fragment(in);
  if (!is_plain_ident(next)) return;
  const host::TokenTree mode = *next;
  in.skip();
  if (mode.is_ident("Debug")) {
    event.format_mode = FormatMode::Debug;
  } else if (mode.is_ident("Display")) {
    event.format_mode = FormatMode::Display;
  } else {
    throw syntax::ParseStream::error_at(
        mode, "unknown event formatting mode, expected either `Debug` or `Display`");
  }
}

}  // namespace

EventArgs EventArgs::parse(syntax::ParseStream& s) {
  EventArgs event;
  if (!s.peek_group(host::Delimiter::Parenthesis)) return event;
  syntax::ParseStream in = s.enter(*s.peek_tree());
  s.skip();
  parse_entry(in, event);
  if (in.is_empty()) return event;
  if (!in.peek_punct(",")) throw in.error("expected `,` or `)`");
  in.skip();
  parse_entry(in, event);
  // Anything after the second entry is reported by the whole-stream check.
  s.leave(in, host::Delimiter::Parenthesis);
  return event;
}

Level level(const EventArgs& event, const Level& default_level) {
  return event.level ? *event.level : default_level;
}

}  // namespace vesk::attr
