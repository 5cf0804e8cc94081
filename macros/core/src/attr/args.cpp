// The argument loop of `#[instrument(...)]`.
#include "attr/args.h"

#include "attr/suggest.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "quote/quote.h"

namespace vesk::attr {

namespace {

// Testing through `look` rather than with `K::peek` alone hands over the keyword's quoted spelling
// too, so a miss can be listed in the message that `look.error()` builds.
template <class K>
bool peek(syntax::Lookahead& look, const syntax::ParseStream& s) {
  return look.test(K::peek(s), K::description());
}

// `what` names the argument, not the token found: a second bare string literal is reported as
// `name`. Callers return the result directly as their own `false`.
syntax::Failed only_single(const syntax::ParseStream& s, host::Str what) {
  return s.fail((host::Text(s.arena()) << "expected only a single `" << what << "` argument").str());
}

bool parse_args_into(syntax::ParseStream& s, InstrumentArgs& args);

// Arguments that a declarative macro passed on as a fragment (`$m:meta`, `$n:literal`) stand
// in an invisible group; they read as if written in its place.
bool parse_fragment_args(syntax::ParseStream& s, InstrumentArgs& args) {
  // The contents go into the same record, so the duplicate checks reach across the group's border:
  // `skip_all` followed by a fragment holding `skip_all` fails just as if both were written out. A
  // null result means that an error was recorded.
  return syntax::parse_nested_group(s, [&args](syntax::ParseStream& inner, syntax::Node&) {
           return parse_args_into(inner, args);
         }) != nullptr;
}

bool parse_args_into(syntax::ParseStream& s, InstrumentArgs& args) {
  // Each pass either returns or consumes input, which is what ends the loop. Commas are consumed
  // as entries of their own, so they are optional: `skip_all err` and `skip_all,,err` both parse.
  while (!s.is_empty()) {
    // The alternatives are tried in this order; the lookahead lists those that failed,
    // which for unrecognised input is every one of them.
    syntax::Lookahead look(s);
    if (peek<kw::name>(look, s)) {
      // Checked before the keyword is consumed, so the error lands on the repeated argument, and
      // before `emplace`, which would overwrite the first value.
      if (args.name) return only_single(s, "name");
      // `emplace` makes the value present before it is parsed. After a failure the record is
      // therefore half filled and must not be used; `parse_args` returns the error instead.
      if (!StrArg<kw::name>::parse(s, args.name.emplace())) return false;
    } else if (look.peek_string_literal()) {
      // The bare literal and `name = ...` fill the same slot, so `"a", name = "b"` fails at
      // `name`.
      if (args.name) return only_single(s, "name");
      if (!LitStrOrIdent::parse(s, args.name.emplace())) return false;
    } else if (peek<kw::target>(look, s)) {
      if (args.target) return only_single(s, "target");
      if (!StrArg<kw::target>::parse(s, args.target.emplace())) return false;
    } else if (peek<kw::parent>(look, s)) {
      if (args.parent) return only_single(s, "parent");
      // The node pointer doubles as the presence mark: null before parsing means not given yet,
      // null afterwards means that parsing failed.
      if (!(args.parent = ExprArg<kw::parent>::parse(s))) return false;
    } else if (peek<kw::follows_from>(look, s)) {
      if (args.follows_from) return only_single(s, "follows_from");
      if (!(args.follows_from = ExprArg<kw::follows_from>::parse(s))) return false;
    } else if (peek<kw::level>(look, s)) {
      if (args.level) return only_single(s, "level");
      if (!parse_level(s, args.level.emplace())) return false;
    } else if (peek<kw::skip>(look, s)) {
      if (!args.skips.empty()) return only_single(s, "skip");
      // The two arguments exclude each other in either order, hence the matching check in the
      // `skip_all` branch: `skip(a), skip_all` and `skip_all, skip(a)` fail with the same message.
      if (args.skip_all) return s.fail("expected either `skip` or `skip_all` argument");
      if (!Skips::parse(s, args.skips)) return false;
    } else if (peek<kw::skip_all>(look, s)) {
      if (args.skip_all) return only_single(s, "skip_all");
      if (!args.skips.empty()) return s.fail("expected either `skip` or `skip_all` argument");
      if (!kw::skip_all::parse(s)) return false;
      args.skip_all = true;
    } else if (peek<kw::fields>(look, s)) {
      if (args.fields) return only_single(s, "fields");
      if (!parse_fields(s, args.fields.emplace())) return false;
    } else if (peek<kw::err>(look, s)) {
      // the last `err` wins
      if (!kw::err::parse(s) || !EventArgs::parse(s, args.err_event.emplace())) return false;
    } else if (peek<kw::ret>(look, s)) {
      // the last `ret` wins
      if (!kw::ret::parse(s) || !EventArgs::parse(s, args.ret_event.emplace())) return false;
    } else if (kw::crate::peek(s)) {
      // Not among the lookahead's alternatives, so that the warning for unrecognised input
      // keeps listing the arguments every function takes.
      if (args.crate_path) return only_single(s, "crate");
      if (!kw::crate::parse(s) || !expect_eq(s)) return false;
      // The path may come from a macro's `$p:path`, so it is read inside any invisible groups
      // around it. The lambda turns the null of a failed parse into the `false` that the helper
      // expects.
      const bool read = read_through_fragment(s, [&](syntax::ParseStream& in) {
        args.crate_path = syntax::parse_path(in, syntax::PathStyle::Mod);
        return args.crate_path != nullptr;
      });
      if (!read) return false;
    } else if (look.peek_punct(",")) {
      s.skip();
    } else if (s.peek_group(host::Delimiter::None)) {
      if (!parse_fragment_args(s, args)) return false;
    } else {
      // Not an error: the compiler is asked to warn about it (see `warnings`). One
      // token tree is skipped, a whole group counting as one. Past the first few, warnings
      // are only counted.
      if (args.input_warnings.size() < kMaxWarnings) {
        // The message and the hint are both taken before the `skip` below, while the offending
        // tree is still the next one.
        args.input_warnings.bind(s.arena());
        args.input_warnings.push_back(look.error());
        // Not null, since the loop only runs while the stream has a token left.
        const host::TokenTree* tree = s.peek_tree();
        const bool word = tree->is_ident() && !tree->raw;
        args.warning_hints.bind(s.arena());
        // An empty hint is pushed as well, to keep both lists the same length and matched by
        // index. `skp(a)` gives two warnings: one for `skp` with the hint `skip`, and one for the
        // group `(a)` without a hint.
        args.warning_hints.push_back(word ? near_keyword(tree->text) : host::Str());
      } else {
        // With 12 unrecognised trees, ten are recorded and this ends at 2.
        ++args.unreported_warnings;
      }
      s.skip();
    }
  }
  return true;
}

}  // namespace

bool parse_instrument_args(syntax::ParseStream& s, InstrumentArgs& args) {
  // A reused record must start out empty, or its old values would count as duplicates.
  args = InstrumentArgs();
  return parse_args_into(s, args);
}

host::Result<InstrumentArgs> parse_args(host::Arena& arena, host::TokenStream tokens,
                                        host::Span end) {
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(tokens, end, ctx);
  InstrumentArgs args;
  // The loop has already drained the top level, so `check_empty` matters for tokens left inside
  // groups that were closed early. Either failure leaves its error in `ctx`.
  if (parse_instrument_args(s, args) && s.check_empty()) return args;
  return ctx.error;
}

InstrumentArgs InstrumentArgs::copy(host::Arena& arena) const {
  // The memberwise copy still shares its nodes with the original; each node pointer is then
  // replaced by a clone. Any new member that holds a node needs the same treatment here.
  InstrumentArgs c = *this;
  // Null stays null, as for an absent argument or a level that is not a path.
  auto clone = [](syntax::Node* n) { return n ? syntax::clone(*n) : nullptr; };
  if (c.level) c.level->path = clone(c.level->path);
  c.parent = clone(parent);
  c.follows_from = clone(follows_from);
  c.crate_path = clone(crate_path);
  if (c.err_event && c.err_event->level) c.err_event->level->path = clone(c.err_event->level->path);
  if (c.ret_event && c.ret_event->level) c.ret_event->level->path = clone(c.ret_event->level->path);
  // The item list is built anew in `arena`, so that the cloned values go into items of the copy.
  // Name tokens and commas are carried over as they are.
  if (fields) {
    Fields own;
    own.items.bind(arena);
    for (const Fields::Item& item : fields->items) {
      Fields::Item copy = item;
      copy.field.value = clone(item.field.value);
      own.items.push_back(copy);
    }
    c.fields = own;
  }
  return c;
}

Level level(const InstrumentArgs& args) {
  return args.level ? *args.level : Level::of(Level::Kind::Info);
}

host::TokenStream target(host::Arena& arena, const InstrumentArgs& args) {
  if (args.target) return print(arena, *args.target);
  // The macro call is expanded where the generated code stands, so it yields the user's module,
  // not one of this library.
  return quote::quote<"::core::module_path!()">(arena, host::Span::call_site());
}

host::TokenStream crate_path(host::Arena& arena, const InstrumentArgs& args) {
  if (args.crate_path) return syntax::print_regrouped(*args.crate_path);
  return quote::quote<"::vesk">(arena, host::Span::call_site());
}

}  // namespace vesk::attr
