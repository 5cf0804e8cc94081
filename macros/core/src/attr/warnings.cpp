// Unrecognised argument input becomes a compiler warning at the offending token: a block
// that declares a deprecated constant, whose note carries the message, and then uses it.
#include "attr/args.h"
#include "quote/quote.h"

namespace vesk::attr {

host::TokenStream InstrumentArgs::warnings(host::Arena& arena) const {
  host::Vec<host::TokenStream> blocks(arena);
  for (size_t i = 0; i < input_warnings.size(); ++i) {
    const host::Error& warning = input_warnings[i];
    const host::Span span = warning.span();
    host::Text note(arena);
    note << "found unrecognized input, " << warning.message();
    if (i + 1 == input_warnings.size() && unreported_warnings > 0) {
      note << " (and ";
      note.number(unreported_warnings);
      note << " more)";
    }
    if (i < warning_hints.size() && !warning_hints[i].empty()) {
      note << "; did you mean `" << warning_hints[i] << "`?";
    }
    const host::TokenStream msg =
        host::one(arena, host::TokenTree::string_literal(arena, note.str(), span));
    // `warn(deprecated)` makes the lint fire even where the user's code allows it.
    blocks.push_back(quote::quote<
                     "#[warn(deprecated)] {"
                     "  #[deprecated(since = \"not actually deprecated\", note = $msg)]"
                     "  const VESK_INSTRUMENT_WARNING: () = ();"
                     "  let _ = VESK_INSTRUMENT_WARNING;"
                     "}">(arena, span, quote::fill<"msg">(msg)));
  }
  return quote::quote<"{ $($blocks)* }">(arena, host::Span::call_site(),
                                         quote::fill<"blocks">(blocks));
}

}  // namespace vesk::attr
