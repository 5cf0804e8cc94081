// The argument loop of `#[instrument(...)]`.
#include "attr/args.h"

#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/template.h"

namespace vesk::attr {

namespace {

template <class K>
bool peek(syntax::Lookahead& look, const syntax::ParseStream& s) {
  return look.test(K::peek(s), K::description());
}

[[noreturn]] void only_single(const syntax::ParseStream& s, std::string_view what) {
  throw s.error("expected only a single `" + std::string(what) + "` argument");
}

void parse_args_into(syntax::ParseStream& s, InstrumentArgs& args);

// Arguments that a declarative macro passed on as a fragment (`$m:meta`, `$n:literal`) stand
// in an invisible group; they read as if written in its place.
void parse_fragment_args(syntax::ParseStream& s, InstrumentArgs& args) {
  syntax::NestingGuard guard(s);
  const host::TokenTree group = s.next_tree();
  syntax::ParseStream inner = s.enter(group);
  parse_args_into(inner, args);
}

void parse_args_into(syntax::ParseStream& s, InstrumentArgs& args) {
  while (!s.is_empty()) {
    // The alternatives are tried in this order; the lookahead lists those that failed,
    // which for unrecognised input is all twelve.
    syntax::Lookahead look(s);
    if (peek<kw::name>(look, s)) {
      if (args.name) only_single(s, "name");
      args.name = StrArg<kw::name>::parse(s).value;
    } else if (look.peek_string_literal()) {
      if (args.name) only_single(s, "name");
      args.name = LitStrOrIdent::parse(s);
    } else if (peek<kw::target>(look, s)) {
      if (args.target) only_single(s, "target");
      args.target = StrArg<kw::target>::parse(s).value;
    } else if (peek<kw::parent>(look, s)) {
      if (args.parent) only_single(s, "parent");
      args.parent = ExprArg<kw::parent>::parse(s).value;
    } else if (peek<kw::follows_from>(look, s)) {
      if (args.follows_from) only_single(s, "follows_from");
      args.follows_from = ExprArg<kw::follows_from>::parse(s).value;
    } else if (peek<kw::level>(look, s)) {
      if (args.level) only_single(s, "level");
      args.level = parse_level(s);
    } else if (peek<kw::skip>(look, s)) {
      if (!args.skips.empty()) only_single(s, "skip");
      if (args.skip_all) throw s.error("expected either `skip` or `skip_all` argument");
      args.skips = Skips::parse(s);
    } else if (peek<kw::skip_all>(look, s)) {
      if (args.skip_all) only_single(s, "skip_all");
      if (!args.skips.empty()) throw s.error("expected either `skip` or `skip_all` argument");
      kw::skip_all::parse(s);
      args.skip_all = true;
    } else if (peek<kw::fields>(look, s)) {
      if (args.fields) only_single(s, "fields");
      args.fields = parse_fields(s);
    } else if (peek<kw::err>(look, s)) {
      kw::err::parse(s);
      args.err_event = EventArgs::parse(s);  // the last `err` wins
    } else if (peek<kw::ret>(look, s)) {
      kw::ret::parse(s);
      args.ret_event = EventArgs::parse(s);  // the last `ret` wins
    } else if (kw::crate::peek(s)) {
      // Not among the lookahead's alternatives, so that the warning for unrecognised input
      // keeps listing the arguments every function takes.
      if (args.crate_path) only_single(s, "crate");
      kw::crate::parse(s);
      expect_eq(s);
      args.crate_path = OwnedNode(read_through_fragment(
          s, [](syntax::ParseStream& in) { return syntax::parse_path(in, syntax::PathStyle::Mod); }));
    } else if (look.peek_punct(",")) {
      s.skip();
    } else if (s.peek_group(host::Delimiter::None)) {
      parse_fragment_args(s, args);
    } else {
      // Not an error: the compiler is asked to warn about it (see `warnings`). One
      // token tree is skipped, a whole group counting as one. Past the first few, warnings
      // are only counted.
      if (args.input_warnings.size() < kMaxWarnings) {
        args.input_warnings.push_back(look.error());
      } else {
        ++args.unreported_warnings;
      }
      s.skip();
    }
  }
}

}  // namespace

InstrumentArgs parse_instrument_args(syntax::ParseStream& s) {
  InstrumentArgs args;
  parse_args_into(s, args);
  return args;
}

InstrumentArgs parse_args(const host::TokenStream& tokens) {
  syntax::ParseContext ctx;
  syntax::ParseStream s(tokens, host::Span::call_site(), ctx);
  InstrumentArgs args = parse_instrument_args(s);
  s.check_empty();
  return args;
}

Level level(const InstrumentArgs& args) {
  return args.level ? *args.level : Level::of(Level::Kind::Info);
}

host::TokenStream target(const InstrumentArgs& args) {
  if (args.target) return print(*args.target);
  return syntax::quote("module_path!()", host::Span::call_site(), {});
}

host::TokenStream crate_path(const InstrumentArgs& args) {
  if (args.crate_path) return args.crate_path->tokens();
  return syntax::quote("::vesk", host::Span::call_site(), {});
}

}  // namespace vesk::attr
