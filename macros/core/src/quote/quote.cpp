/*
 * Turns the lexed steps of a code template into a token stream, copying the fills in where
 * placeholders stand. Groups and repetitions recurse over one flat step array: each starts after
 * its opening step and leaves the cursor on its closing step, which the caller's loop then passes.
 * Balanced steps are taken for granted, as the compile-time lexer has matched them.
 */
#include "quote/quote.h"

#include "host/internal.h"

namespace vesk::quote {

using host::TokenBuilder;
using host::TokenStream;
using host::TokenTree;

namespace {

// Writes steps from `at` up to the step that closes what opened before it (Close,
// RepeatEnd) or the end; leaves `at` on that step. `item` is the element of the lists that
// a repetition's placeholders write, SIZE_MAX outside a repetition.
class Writer {
 public:
  Writer(host::Arena& arena, const char* text, const Step* steps, size_t count, host::Span span,
         const Filled* const* slots)
      : arena_(arena), text_(text), steps_(steps), count_(count), span_(span), slots_(slots) {}

  TokenStream run() {
    size_t at = 0;
    TokenBuilder out(arena_);
    write(at, SIZE_MAX, out);
    return out.stream();
  }

 private:
  host::Str text(const Step& s) const { return host::Str(text_ + s.start, s.len); }

  void write(size_t& at, size_t item, TokenBuilder& out) {
    for (; at < count_; ++at) {
      const Step& s = steps_[at];
      switch (s.kind) {
        case StepKind::Ident: out.push(TokenTree::ident(text(s), span_)); break;
        case StepKind::Literal: out.push(TokenTree::literal(text(s), span_)); break;
        case StepKind::Punct:
          out.push(TokenTree::punct(s.ch, s.joint ? host::Spacing::Joint : host::Spacing::Alone,
                                    span_));
          break;
        case StepKind::Open: {
          const host::Delimiter d = s.ch == '(' ? host::Delimiter::Parenthesis
                                    : s.ch == '[' ? host::Delimiter::Bracket
                                                  : host::Delimiter::Brace;
          TokenBuilder inner(arena_);
          // For `(a)`, the nested call starts at the Ident step and returns with `at` on Close,
          // which this loop's own `++at` passes.
          write(++at, item, inner);
          out.push(TokenTree::group(d, inner.stream(), span_));
          break;
        }
        case StepKind::Placeholder: {
          const Filled& f = *slots_[s.slot];
          // A list fill leaves `tokens` empty and a single fill leaves `items` null, so `item` has
          // to pick the right one.
          out.append(item == SIZE_MAX ? f.tokens : f.items[item]);
          break;
        }
        case StepKind::Repeat: repeat(++at, out); break;
        case StepKind::Close:
        case StepKind::RepeatEnd: return;
      }
    }
  }

  // The repetition whose steps start at `at`: as often as its lists are long.
  void repeat(size_t& at, TokenBuilder& out) {
    size_t times = SIZE_MAX;
    size_t end = at;
    // Repetitions do not nest, so the first RepeatEnd is the matching one. The lexer rejects a
    // repetition without a placeholder, so `times` is set by the end of the scan.
    for (; steps_[end].kind != StepKind::RepeatEnd; ++end) {
      if (steps_[end].kind != StepKind::Placeholder) continue;
      const size_t n = slots_[steps_[end].slot]->count;
      if (times != SIZE_MAX && n != times) {
        host::internal_error("code template: the lists of one repetition differ in length");
      }
      times = n;
    }
    const char separator = steps_[end].ch;
    for (size_t i = 0; i < times; ++i) {
      if (i && separator) out.push(TokenTree::punct(separator, host::Spacing::Alone, span_));
      // A copy, since `write` moves its cursor to RepeatEnd and the next element starts over.
      size_t step = at;
      write(step, i, out);
    }
    // Needed for empty lists too: with no pass made, the caller would otherwise write the contents
    // as if outside a repetition.
    at = end;
  }

  host::Arena& arena_;
  const char* text_;
  const Step* steps_;
  size_t count_;
  host::Span span_;
  const Filled* const* slots_;
};

}  // namespace

TokenStream braced(host::Arena& arena, TokenStream tokens, host::DelimSpan spans) {
  return host::one(arena, TokenTree::group(host::Delimiter::Brace, tokens, spans));
}

TokenStream build(host::Arena& arena, const char* text, const Step* steps, size_t count,
                  host::Span span, const Filled* const* slots) {
  return Writer(arena, text, steps, count, span, slots).run();
}

}  // namespace vesk::quote
