// The argument record of `#[instrument(...)]` and the parsers that fill it.
//
//   InstrumentArgs args = attr::parse_args(attr_tokens);   // throws host::Error
//   attr::level(args)        -> Level (Info when absent)
//   attr::target(args)       -> tokens (`module_path!()` when absent)
//   args.warnings()          -> one brace group: a deprecation warning per unrecognised token
//
// Every token kept in the record keeps the span it had in the user's source. Copying any
// of these types is a deep copy (parsed expressions and paths are cloned).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "attr/fields.h"
#include "attr/kw.h"
#include "attr/level.h"
#include "attr/owned_node.h"
#include "host/error.h"
#include "host/token.h"
#include "syntax/parse_stream.h"

namespace vesk::attr {

// --- name and target values ---------------------------------------------------------------

// A string literal or an identifier, kept as the one token the user wrote. An identifier
// is printed as that identifier (it names something in the user's code, e.g. a constant).
struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident };
  Kind kind = Kind::LitStr;
  host::TokenTree token;

  // A string literal, or else an identifier that is not a keyword, reserved word or `_`
  // ("expected identifier" / "expected identifier, found keyword `self`").
  static LitStrOrIdent parse(syntax::ParseStream& s);
};

void print(const LitStrOrIdent& value, host::TokenStream& out);
host::TokenStream print(const LitStrOrIdent& value);

// `K = value` with a string literal or identifier as the value (`name`, `target`).
LitStrOrIdent parse_str_arg_value(syntax::ParseStream& s);  // `= value`, after K
template <class K>
struct StrArg {
  LitStrOrIdent value;
  static StrArg parse(syntax::ParseStream& s) {
    K::parse(s);
    return StrArg{parse_str_arg_value(s)};
  }
};

// `K = expression` (`parent`, `follows_from`). The expression ends before a `,` at its
// own nesting level.
OwnedNode parse_expr_arg_value(syntax::ParseStream& s);  // `= expression`, after K
template <class K>
struct ExprArg {
  OwnedNode value;
  static ExprArg parse(syntax::ParseStream& s) {
    K::parse(s);
    return ExprArg{parse_expr_arg_value(s)};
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
  static Skips parse(syntax::ParseStream& s);

  bool contains(std::string_view text) const;  // text without `r#`
  bool contains(const host::TokenTree& ident) const { return contains(ident.text); }
  bool empty() const { return idents_.empty(); }
  size_t size() const { return idents_.size(); }
  const host::TokenTree* begin() const { return idents_.data(); }
  const host::TokenTree* end() const { return idents_.data() + idents_.size(); }

  // Adds `ident` unless a name with its text is already present; returns whether it did.
  bool insert(const host::TokenTree& ident);

 private:
  std::vector<host::TokenTree> idents_;           // in the order written
  std::set<std::string, std::less<>> texts_;      // their texts, for lookups in log time
};

// --- err(...) and ret(...) ---------------------------------------------------------------

enum class FormatMode : uint8_t {
  Default,  // nothing written: the event chooses (`%` for errors, `?` for return values)
  Display,  // `Display` written
  Debug,    // `Debug` written
};

struct EventArgs {
  std::optional<Level> level;  // from `level = ...` inside the parentheses
  FormatMode format_mode = FormatMode::Default;

  // From the current position, just after the keyword `err` or `ret`: nothing at all (the
  // defaults) unless a parenthesised group follows, which holds up to two entries, a
  // format mode (`Debug` / `Display`) and `level = ...`, separated by a comma. Tokens
  // after a second entry are left for the whole-stream check ("unexpected token, expected
  // `)`").
  static EventArgs parse(syntax::ParseStream& s);
};

// The event's level: the one given inside the parentheses, else `default_level`.
Level level(const EventArgs& event, const Level& default_level);

// --- the record --------------------------------------------------------------------------

// Unrecognised input is reported for this many token trees at most; a screenful of
// warnings says what is wrong, a megabyte of them only buries it.
inline constexpr size_t kMaxWarnings = 10;

struct InstrumentArgs {
  std::optional<Level> level;                 // `level = ...`
  std::optional<LitStrOrIdent> name;          // `name = ...` or a bare string literal
  std::optional<LitStrOrIdent> target;        // `target = ...`
  std::optional<OwnedNode> parent;            // `parent = expr`
  std::optional<OwnedNode> follows_from;      // `follows_from = expr`
  Skips skips;                                // `skip(...)`
  bool skip_all = false;                      // `skip_all`
  std::optional<Fields> fields;               // `fields(...)`
  std::optional<EventArgs> err_event;         // present exactly when `err` was given
  std::optional<EventArgs> ret_event;         // present exactly when `ret` was given
  std::optional<OwnedNode> crate_path;        // `crate = path`: where the library is
  std::vector<host::Error> input_warnings;    // one per unrecognised token tree, in order,
                                              // the first kMaxWarnings of them
  size_t unreported_warnings = 0;             // unrecognised token trees after those

  // One brace group (call-site span) holding, per recorded warning, a block that declares
  // and uses a deprecated constant whose note is "found unrecognized input, " + the
  // warning's message; every token of a block carries the warning's span. The last block's
  // note ends in " (and N more)" when N more were found. `{}` when nothing was recorded.
  host::TokenStream warnings() const;
};

// The span's level: the `level` field, else Info.
Level level(const InstrumentArgs& args);
// The span's target: the `target` value's token, else `module_path!()` (call-site span).
host::TokenStream target(const InstrumentArgs& args);
// How generated code names the library: the `crate = path` value's tokens as written, else
// `::vesk` (call-site span). Every library path of the expansion starts with these tokens.
host::TokenStream crate_path(const InstrumentArgs& args);

// The argument loop over the stream (no whole-stream check). Throws host::Error.
InstrumentArgs parse_instrument_args(syntax::ParseStream& s);

// The whole attribute argument stream, as the macro's entry reads it: the argument loop,
// then the whole-stream check (a token left inside a group, such as `err(Debug, level =
// 1, x)`, fails with "unexpected token, expected `)`"). End-of-input errors at the top
// level carry the call-site span. Throws host::Error.
InstrumentArgs parse_args(const host::TokenStream& args);

}  // namespace vesk::attr
