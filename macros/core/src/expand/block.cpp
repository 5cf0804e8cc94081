#include "expand/block.h"

#include "expand/span.h"
#include "quote/quote.h"

namespace vesk::expand {

using host::Arena;
using host::Span;
using host::TokenStream;
using quote::fill;
using quote::quote;

namespace {

// `?` or `%` before the event's value: Debug or Display.
TokenStream marker(Arena& arena, bool debug) {
  return debug ? quote<"?">(arena, Span::call_site()) : quote<"%">(arena, Span::call_site());
}

// The attribute's own bindings and the `Result` variants are written so that nothing the
// user has in scope (a constant `x`, an enum with variants `Ok` and `Err` imported with
// `use Outcome::*`) can stand for them.

// `error = %error` unless Debug was asked for: errors are shown with Display by default.
TokenStream err_event(Arena& arena, const attr::EventArgs& event, TokenStream target,
                      TokenStream vesk) {
  const attr::Level level = attr::level(event, attr::Level::of(attr::Level::Kind::Error));
  return quote<"$vesk::event!(target: $target, $level, error = $marker __vesk_attr_error)">(
      arena, Span::call_site(), fill<"vesk">(vesk), fill<"target">(target),
      fill<"level">(attr::print(arena, level, vesk)),
      fill<"marker">(marker(arena, event.format_mode == attr::FormatMode::Debug)));
}

// `return = ?value` unless Display was asked for, at the span's level unless one is given.
TokenStream ret_event(Arena& arena, const attr::EventArgs& event, TokenStream target,
                      const attr::Level& span_level, TokenStream vesk) {
  const attr::Level level = attr::level(event, span_level);
  return quote<"$vesk::event!(target: $target, $level, return = $marker __vesk_attr_value)">(
      arena, Span::call_site(), fill<"vesk">(vesk), fill<"target">(target),
      fill<"level">(attr::print(arena, level, vesk)),
      fill<"marker">(marker(arena, event.format_mode != attr::FormatMode::Display)));
}

struct Events {
  bool has_err = false, has_ret = false;
  TokenStream err, ret;
};

// What the body's result goes through when there are events, `value` being the
// expression that yields it: a binding for `ret` alone, otherwise a `match` whose `Err`
// arm emits the error event. The tokens written carry the span of the user's block. The
// `match` reads the value through `err_result`, whose bound says that `err` needs a
// function returning `Result` when it does not.
TokenStream result_events(Arena& arena, const Events& ev, TokenStream value, Span block_span,
                          TokenStream vesk) {
  if (!ev.has_err) {
    return quote<"let __vesk_attr_value = $value; $ret_event; __vesk_attr_value">(
        arena, block_span, fill<"value">(value), fill<"ret_event">(ev.ret));
  }
  const TokenStream ok =
      ev.has_ret ? quote<"{ $ret_event; ::core::result::Result::Ok(__vesk_attr_value) }">(
                       arena, block_span, fill<"ret_event">(ev.ret))
                 : quote<"::core::result::Result::Ok(__vesk_attr_value)">(arena, block_span);
  return quote<
      "match $vesk::__private::err_result($value) { "
      "#[allow(clippy::unit_arg)] ::core::result::Result::Ok(__vesk_attr_value) => $ok, "
      "::core::result::Result::Err(__vesk_attr_error) => "
      "{ $err_event; ::core::result::Result::Err(__vesk_attr_error) } }">(
      arena, block_span, fill<"vesk">(vesk), fill<"value">(value), fill<"ok">(ok),
      fill<"err_event">(ev.err));
}

// The synchronous body: the span is created and entered only when its level is enabled,
// and the guard lives to the end, so the body and the events run inside the span. With
// events the body runs in a closure called at once, so that a `return` in it yields the
// value the events look at. The closure goes through `call_once` so that it is an `FnOnce`:
// called directly, a body that reborrows a captured `&mut` would make it an `FnMut`, which
// may not return that borrow (`fn f(&mut self) -> Result<&mut T, E>`).
TokenStream wrap_sync(Arena& arena, const SpanParts& parts, const Events& ev, TokenStream block,
                      Span block_span, TokenStream vesk) {
  const TokenStream preamble = quote<
      "let __vesk_attr_span; let __vesk_attr_guard; "
      "if $vesk::level_enabled!($level) || $vesk::if_log_enabled!($level, {true} else {false}) "
      "{ __vesk_attr_span = $span; $follows_from "
      "__vesk_attr_guard = $vesk::Span::enter(&__vesk_attr_span); }">(
      arena, Span::call_site(), fill<"vesk">(vesk),
      fill<"level">(attr::print(arena, parts.level, vesk)), fill<"span">(parts.span),
      fill<"follows_from">(parts.follows_from));
  if (!ev.has_err && !ev.has_ret) {
    return quote<
        "#[allow(clippy::suspicious_else_formatting)] { $preamble "
        "#[warn(clippy::suspicious_else_formatting)] $block }">(
        arena, block_span, fill<"preamble">(preamble), fill<"block">(block));
  }
  const TokenStream value = quote<"$vesk::__private::call_once(move || $block)">(
      arena, block_span, fill<"vesk">(vesk), fill<"block">(block));
  return quote<"$preamble $result">(arena, block_span, fill<"preamble">(preamble),
                                     fill<"result">(result_events(arena, ev, value, block_span, vesk)));
}

// The async body: a future built from the block, instrumented with the span only when the
// span is enabled, and awaited either way. With both events the awaited result is bound
// first, so that the `match` reads a plain local.
TokenStream wrap_async(Arena& arena, const SpanParts& parts, const Events& ev, TokenStream block,
                       Span block_span, TokenStream vesk) {
  TokenStream future;
  if (!ev.has_err && !ev.has_ret) {
    future = quote<"async move $block">(arena, block_span, fill<"block">(block));
  } else {
    const TokenStream value =
        quote<"async move $block.await">(arena, block_span, fill<"block">(block));
    if (ev.has_err && ev.has_ret) {
      const TokenStream result = result_events(
          arena, ev, quote<"__match_scrutinee">(arena, block_span), block_span, vesk);
      future = quote<"async move { let __match_scrutinee = $value; $result }">(
          arena, block_span, fill<"value">(value), fill<"result">(result));
    } else {
      future = quote<"async move { $result }">(
          arena, block_span, fill<"result">(result_events(arena, ev, value, block_span, vesk)));
    }
  }
  return quote<
      "let __vesk_attr_span = $span; let __vesk_instrument_future = $future; "
      "if !$vesk::Span::is_disabled(&__vesk_attr_span) { $follows_from "
      "$vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await } "
      "else { __vesk_instrument_future.await }">(
      arena, Span::call_site(), fill<"vesk">(vesk), fill<"span">(parts.span),
      fill<"future">(future), fill<"follows_from">(parts.follows_from));
}

}  // namespace

TokenStream gen_block(Arena& arena, TokenStream body, syntax::ast::ParamList params,
                      bool is_async, attr::InstrumentArgs args, host::Str name,
                      syntax::ast::TypePath self_type) {
  // The span of the body as a whole: its first tree's joined to its last tree's.
  const Span block_span =
      body.empty() ? Span::call_site() : host::join(body[0].span, body[body.size() - 1].span);

  const SpanParts parts = gen_span_parts(arena, args, params, name, self_type);
  const TokenStream target = attr::target(arena, args);
  const TokenStream vesk = attr::crate_path(arena, args);
  Events ev;
  if (args.err_event) {
    ev.has_err = true;
    ev.err = err_event(arena, *args.err_event, target, vesk);
  }
  if (args.ret_event) {
    ev.has_ret = true;
    ev.ret = ret_event(arena, *args.ret_event, target, parts.level, vesk);
  }

  return is_async ? wrap_async(arena, parts, ev, body, block_span, vesk)
                  : wrap_sync(arena, parts, ev, body, block_span, vesk);
}

TokenStream gen_block(Arena& arena, syntax::ast::Block body, syntax::ast::ParamList params,
                      bool is_async, attr::InstrumentArgs args, host::Str name,
                      syntax::ast::TypePath self_type) {
  return gen_block(arena, syntax::print_regrouped(*body), params, is_async, args, name, self_type);
}

}  // namespace vesk::expand
