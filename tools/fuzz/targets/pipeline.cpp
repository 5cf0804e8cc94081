// The whole pipeline from source text, as the compiler would drive it. The input is the
// attribute's argument text, a newline, and the item's text (`«`/`»` mark invisible groups).
// Both are lexed, encoded as the binding encodes them and handed to the `extern "C"` entry;
// the answer is decoded with the binding's checks.
//
// Findings: an answer the binding would refuse, an internal failure (no input the compiler
// sends may reach one), an output that does not lex back to the same tokens, and, when the
// arguments and the item parse (or the item is an impl block or a trait that parses,
// whatever its arguments), an expansion that does not parse as items; and where the
// entry skips the precise reading of an item, a precise reading that would have given
// other tokens or spans.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "attr/args.h"
#include "binding.h"
#include "finding.h"
#include "identical.h"
#include "entry/entry.h"
#include "entry/reading.h"
#include "marked_source.h"
#include "syntax/parse.h"
#include "testing/lexer.h"
#include "testing/parse_file.h"
#include "testing/to_source.h"

extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace {

using namespace vesk;

bool args_parse(host::Arena& arena, host::TokenStream args) {
  return static_cast<bool>(attr::parse_args(arena, args));
}

// An impl block or a trait definition that parses completely, functions and all.
bool is_parsed_block(host::Arena& arena, host::TokenStream tokens) {
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
  const syntax::Node* node = syntax::parse_item(s);
  return node && !ctx.error && s.check_empty() &&
         (node->kind == syntax::Kind::ItemImpl || node->kind == syntax::Kind::ItemTrait);
}

bool parses_completely(host::Arena& arena, host::TokenStream tokens, bool as_file) {
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
  const syntax::Node* node = as_file ? syntax::parse_file(s) : syntax::parse_item_fn(s);
  return node && !ctx.error && s.check_empty();
}

// The entry reads `item` leniently when the scan finds nothing in it that the precise reading
// acts on: then the precise reading, where it succeeds, must give the same answer.
void check_reading_skipped(host::Arena& arena, host::TokenStream args, host::TokenStream item) {
  if (entry::needs_precise_reading(item)) return;
  const host::Result<attr::InstrumentArgs> parsed = attr::parse_args(arena, args);
  if (!parsed) return;
  const host::Opt<host::TokenStream> precise_or_not =
      entry::instrument_precise(arena, parsed->copy(arena), item);
  if (!precise_or_not) return;
  const host::TokenStream precise = *precise_or_not;
  const host::TokenStream lenient = entry::instrument_speculative(arena, *parsed, item);
  if (!fuzz::identical(precise, lenient)) {
    fuzz::finding("the precise reading, which the entry skipped, gives another expansion",
                  "lenient: " + host::to_source(lenient) + "\n  precise: " + host::to_source(precise));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string_view args_text = newline == std::string_view::npos ? "" : text.substr(0, newline);
  const std::string_view item_text = newline == std::string_view::npos ? text : text.substr(newline + 1);
  const auto args = fuzz::lex_marked(args_text);
  const auto item = fuzz::lex_marked(item_text);
  if (!args || !item) return 0;  // not something the compiler would hand over

  const fuzz::EncodedCall call = fuzz::encode_call(0, args->tokens, item->tokens);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  if (vesk_core_expand(call.buffer.data(), call.buffer.size(), &out, &out_len) != 0) {
    fuzz::finding("the core gave no answer");
  }
  const std::vector<uint8_t> answer(out, out + out_len);
  vesk_core_free(out);

  host::Arena arena;
  const fuzz::Answer a =
      fuzz::decode_answer(arena, answer, call.trees, call.trees.size(), fuzz::span_rule(call.trees));
  if (a.kind == fuzz::Answer::Kind::Malformed) fuzz::finding("the binding would refuse the answer", a.text);
  if (a.kind == fuzz::Answer::Kind::Failure) fuzz::finding("an internal failure", a.text);

  const std::string printed = fuzz::print_source(arena, a.tokens);
  const auto relexed = fuzz::lex_marked(printed);
  if (!relexed) fuzz::finding("the output does not lex", printed);
  if (!fuzz::same_meaning(fuzz::flatten_invisible(arena, a.tokens), relexed->tokens)) {
    fuzz::finding("the output does not lex back to the same tokens",
                  printed + "\n  relexed: " + host::to_source(relexed->tokens));
  }
  if (args_parse(arena, args->tokens) && parses_completely(arena, item->tokens, false) &&
      !parses_completely(arena, a.tokens, true)) {
    fuzz::finding("the expansion of a function that parses does not parse as items", printed);
  }
  // Whatever its arguments, a block comes back as items (after their error, if any).
  if (is_parsed_block(arena, item->tokens) && !parses_completely(arena, a.tokens, true)) {
    fuzz::finding("the expansion of an impl block or trait that parses does not parse as items",
                  printed);
  }
  check_reading_skipped(arena, args->tokens, item->tokens);
  return 0;
}
