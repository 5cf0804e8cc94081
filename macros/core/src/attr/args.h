// The argument record of `#[instrument(...)]` and the parsers that fill it.
//
//   attr::parse_args(arena, attr_tokens)  -> the record, or the error
//   attr::level(args)        -> Level (Info when absent)
//   attr::target(arena, args) -> tokens (`::core::module_path!()` when absent)
//   args.warnings(arena)     -> one brace group: a deprecation warning per unrecognised token
//
// Every token kept in the record keeps the span it had in the user's source. The record
// refers to nodes and tokens in the call's arena; `copy` makes one whose parsed
// expressions and paths are its own, to be changed without touching the original.
#pragma once

#include <cstddef>
#include <cstdint>

#include "attr/fields.h"
#include "attr/kw.h"
#include "attr/level.h"
#include "host/error.h"
#include "host/opt.h"
#include "host/str_map.h"
#include "host/token.h"
#include "host/vec.h"
#include "syntax/node.h"
#include "syntax/parse_stream.h"

namespace vesk::attr {

// --- name and target values ---------------------------------------------------------------

// A string literal or an identifier, kept as the one token the user wrote. An identifier
// is printed as that identifier (it names something in the user's code, e.g. a constant).
struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident };
  Kind kind = Kind::LitStr;
  const host::TokenTree* token = nullptr;

  // A string literal, or else an identifier that is not a keyword, reserved word or `_`
  // ("expected identifier" / "expected identifier, found keyword `self`").
  static bool parse(syntax::ParseStream& s, LitStrOrIdent& out);
};

host::TokenStream print(host::Arena& arena, const LitStrOrIdent& value);

// `K = value` with a string literal or identifier as the value (`name`, `target`).
bool parse_str_arg_value(syntax::ParseStream& s, LitStrOrIdent& out);  // `= value`, after K
template <class K>
struct StrArg {
  static bool parse(syntax::ParseStream& s, LitStrOrIdent& out) {
    return K::parse(s) && parse_str_arg_value(s, out);
  }
};

// `K = expression` (`parent`, `follows_from`). The expression ends before a `,` at its
// own nesting level.
syntax::Node* parse_expr_arg_value(syntax::ParseStream& s);  // `= expression`, after K
template <class K>
struct ExprArg {
  static syntax::Node* parse(syntax::ParseStream& s) {
    return K::parse(s) ? parse_expr_arg_value(s) : nullptr;
  }
};

// --- skip(...) ---------------------------------------------------------------------------

// The parameter names given to `skip(...)`, each once, in the order written, each keeping
// its span. Names compare by identifier text; `r#a` and `a` are the same name.
class Skips {
 public:
  // `skip(a, b, ...)` from the current position, which holds the keyword `skip`. Any
  // identifier is a name, keywords included (`skip(self)`); a repeated name fails with
  // "tried to skip the same field twice" at its second occurrence.
  static bool parse(syntax::ParseStream& s, Skips& out);

  bool contains(host::Str text) const { return texts_.contains(text); }  // text without `r#`
  bool contains(const host::TokenTree& ident) const { return contains(ident.text); }
  bool empty() const { return idents_.empty(); }
  size_t size() const { return idents_.size(); }
  const host::TokenTree* const* begin() const { return idents_.begin(); }
  const host::TokenTree* const* end() const { return idents_.end(); }

  // Adds `ident` unless a name with its text is already present; returns whether it did.
  bool insert(host::Arena& arena, const host::TokenTree* ident);

 private:
  host::Vec<const host::TokenTree*> idents_;  // in the order written
  host::StrMap texts_;                        // their texts, for lookups in constant time
};

// --- err(...) and ret(...) ---------------------------------------------------------------

enum class FormatMode : uint8_t {
  Default,  // nothing written: the event chooses (`%` for errors, `?` for return values)
  Display,  // `Display` written
  Debug,    // `Debug` written
};

struct EventArgs {
  host::Opt<Level> level;  // from `level = ...` inside the parentheses
  FormatMode format_mode = FormatMode::Default;

  // From the current position, just after the keyword `err` or `ret`: nothing at all (the
  // defaults) unless a parenthesised group follows, which holds up to two entries, a
  // format mode (`Debug` / `Display`) and `level = ...`, separated by a comma. Tokens
  // after a second entry are left for the whole-stream check ("unexpected token, expected
  // `)`").
  static bool parse(syntax::ParseStream& s, EventArgs& out);
};

// The event's level: the one given inside the parentheses, else `default_level`.
Level level(const EventArgs& event, const Level& default_level);

// --- the record --------------------------------------------------------------------------

// Unrecognised input is reported for this many token trees at most; a screenful of
// warnings says what is wrong, a megabyte of them only buries it.
inline constexpr size_t kMaxWarnings = 10;

struct InstrumentArgs {
  host::Opt<Level> level;                 // `level = ...`
  host::Opt<LitStrOrIdent> name;          // `name = ...` or a bare string literal
  host::Opt<LitStrOrIdent> target;        // `target = ...`
  syntax::Node* parent = nullptr;         // `parent = expr`
  syntax::Node* follows_from = nullptr;   // `follows_from = expr`
  Skips skips;                            // `skip(...)`
  bool skip_all = false;                  // `skip_all`
  host::Opt<Fields> fields;               // `fields(...)`
  host::Opt<EventArgs> err_event;         // present exactly when `err` was given
  host::Opt<EventArgs> ret_event;         // present exactly when `ret` was given
  syntax::Node* crate_path = nullptr;     // `crate = path`: where the library is
  host::Vec<host::Error> input_warnings;  // one per unrecognised token tree, in order,
                                          // the first kMaxWarnings of them
  size_t unreported_warnings = 0;         // unrecognised token trees after those
  host::Vec<host::Str> warning_hints;     // per recorded warning, the keyword its identifier
                                          // is near (`skip` for `skp`), or empty
  // Set for each function of an impl block or a trait under the attribute, never by the
  // argument list:
  host::Str qualified_name;       // `Type::method`, which the span's call site carries
  bool skips_for_others = false;  // a `skip` name may match no parameter of this function
                                  // (the block's skips are meant for those that have it)

  // A record whose parsed expressions and paths are copies of these, in `arena`.
  InstrumentArgs copy(host::Arena& arena) const;

  // One brace group (call-site span) holding, per recorded warning, a block that declares
  // and uses a deprecated constant whose note is "found unrecognized input, " + the
  // warning's message; every token of a block carries the warning's span. The last block's
  // note ends in " (and N more)" when N more were found; a note whose warning has a hint
  // ends in "; did you mean `keyword`?". `{}` when nothing was recorded.
  host::TokenStream warnings(host::Arena& arena) const;
};

// The span's level: the `level` field, else Info.
Level level(const InstrumentArgs& args);
// The span's target: the `target` value's token, else `::core::module_path!()` (call-site
// span).
host::TokenStream target(host::Arena& arena, const InstrumentArgs& args);
// How generated code names the library: the `crate = path` value's tokens as written, else
// `::vesk` (call-site span). Every library path of the expansion starts with these tokens.
host::TokenStream crate_path(host::Arena& arena, const InstrumentArgs& args);

// The argument loop over the stream (no whole-stream check); false with the error
// recorded in the stream's context.
bool parse_instrument_args(syntax::ParseStream& s, InstrumentArgs& args);

// The whole attribute argument stream, as the macro's entry reads it: the argument loop,
// then the whole-stream check (a token left inside a group, such as `err(Debug, level =
// 1, x)`, fails with "unexpected token, expected `)`"). End-of-input errors at the top
// level carry `end`: the call site, or the closing delimiter of a function's own attribute
// inside an instrumented block.
host::Result<InstrumentArgs> parse_args(host::Arena& arena, host::TokenStream args,
                                        host::Span end = host::Span::call_site());

}  // namespace vesk::attr
