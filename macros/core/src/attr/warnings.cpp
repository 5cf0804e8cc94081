// Unrecognised argument input becomes a compiler warning at the offending token: a block
// that declares a deprecated constant, whose note carries the message, and then uses it.
#include "attr/args.h"
#include "syntax/template.h"

namespace vesk::attr {

host::TokenStream InstrumentArgs::warnings() const {
  host::TokenStream blocks;
  for (const host::Error& warning : input_warnings) {
    const host::Span span = warning.span();
    host::TokenStream msg = syntax::one(
        host::TokenTree::string_literal("found unrecognized input, " + warning.message(), span));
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
