/*
 * Tries alternatives against the next token and remembers those that missed, so that a failure can
 * name them. Each miss goes through test into the tried list, and error words its message by the
 * length of that list, in the order of the peeks. The comma list parser reports a missing
 * separator this way.
 */
#include "syntax/lookahead.h"

#include "syntax/lit.h"

namespace vesk::syntax {

// Once the list is full, further misses are left out of the message, but the match result is still
// returned.
bool Lookahead::test(bool matched, host::Str description) {
  if (!matched && count_ < kMaxTried) tried_[count_++] = description;
  return matched;
}

bool Lookahead::peek(Word word) {
  if (stream_->peek(word)) return true;
  return test(false, (host::Text(stream_->arena()) << '`' << word << '`').str());
}

bool Lookahead::peek_punct(host::Str op) {
  if (stream_->peek_punct(op)) return true;
  return test(false, (host::Text(stream_->arena()) << '`' << op << '`').str());
}

// Notes the word as tried without looking at the stream, so it is listed even if it would match.
void Lookahead::record(Word word) {
  test(false, (host::Text(stream_->arena()) << '`' << word << '`').str());
}

bool Lookahead::peek_group(host::Delimiter d) {
  const char* description = d == host::Delimiter::Parenthesis ? "`(`"
                            : d == host::Delimiter::Bracket   ? "`[`"
                                                              : "`{`";
  return test(stream_->peek_group(d), description);
}

bool Lookahead::peek_string_literal() {
  const host::TokenTree* t = stream_->peek_tree();
  return test(t && classify_literal(*t) == LitKind::Str, "string literal");
}

bool Lookahead::peek_int_literal() {
  const host::TokenTree* t = stream_->peek_tree();
  return test(t && classify_literal(*t) == LitKind::Int, "integer literal");
}

host::Error Lookahead::error() const {
  host::Arena& arena = stream_->arena();
  switch (count_) {
    case 0:
      if (stream_->is_empty()) return host::Error(arena, "unexpected end of input", stream_->end_span());
      return host::Error(arena, "unexpected token", stream_->span());
    case 1: return stream_->error((host::Text(arena) << "expected " << tried_[0]).str());
    case 2:
      return stream_->error((host::Text(arena) << "expected " << tried_[0] << " or " << tried_[1]).str());
    default: {
      host::Text msg(arena);
      msg << "expected one of: ";
      for (size_t i = 0; i < count_; ++i) {
        if (i) msg << ", ";
        msg << tried_[i];
      }
      return stream_->error(msg.str());
    }
  }
}

Failed fail_expected_comma_or(const ParseStream& s, host::Str close) {
  // The results of the peeks are ignored: they are made to record their misses, which gives
  // "expected `,` or `)`" when close is `)` and neither is next.
  Lookahead look(s);
  look.peek_punct(",");
  look.peek_punct(close);
  return look.fail();
}

// An empty list succeeds with no elements, and after a trailing comma the loop condition ends the
// list. The comma count, added to what the caller passed in, tells `(a)` with 0 from `(a,)` with
// 1.
bool parse_comma_separated(Delimited& parens, Role role, Node* (*element)(ParseStream&),
                           size_t* commas) {
  ParseStream& list = parens.inner;
  while (!list.is_empty()) {
    if (!parens.node->add(role, element(list))) return false;
    if (list.is_empty()) break;
    if (!list.peek_punct(",")) return fail_expected_comma_or(list, ")");
    parens.node->add(Role::None, list.next_tree());
    if (commas) ++*commas;
  }
  return true;
}

}  // namespace vesk::syntax
