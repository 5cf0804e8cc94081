// Unrecognised argument input becomes a compiler warning at the offending token: a block
// that declares a deprecated constant, whose note carries the message, and then uses it.
#include <string>

#include "attr/args.h"
#include "syntax/template.h"

namespace vesk::attr {

host::TokenStream InstrumentArgs::warnings() const {
  host::TokenStream blocks;
  for (size_t i = 0; i < input_warnings.size(); ++i) {
    const host::Error& warning = input_warnings[i];
    const host::Span span = warning.span();
    std::string note = "found unrecognized input, " + warning.message();
    if (i + 1 == input_warnings.size() && unreported_warnings > 0) {
      note += " (and " + std::to_string(unreported_warnings) + " more)";
    }
    host::TokenStream msg = syntax::one(host::TokenTree::string_literal(note, span));
    // `warn(deprecated)` makes the lint fire even where the user's code allows it.
    blocks.append(syntax::quote(
        "#[warn(deprecated)] {"
        "  #[deprecated(since = \"not actually deprecated\", note = $msg)]"
        "  const VESK_INSTRUMENT_WARNING: () = ();"
        "  let _ = VESK_INSTRUMENT_WARNING;"
        "}",
        span, {{"msg", msg}}));
  }
  return syntax::quote("{ $blocks }", host::Span::call_site(), {{"blocks", blocks}});
}

}  // namespace vesk::attr
