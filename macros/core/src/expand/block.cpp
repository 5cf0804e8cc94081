#include "expand/block.h"

#include "expand/span.h"
#include "syntax/template.h"

namespace vesk::expand {

using host::Arena;
using host::Span;
using host::TokenStream;
using syntax::quote;

namespace {

// `error = %e` unless Debug was asked for: errors are shown with Display by default.
TokenStream err_event(Arena& arena, const attr::EventArgs& event, TokenStream target,
                      TokenStream vesk) {
  const char* tmpl = event.format_mode == attr::FormatMode::Debug
                         ? "$vesk::event!(target: $target, $level, error = ?e)"
                         : "$vesk::event!(target: $target, $level, error = %e)";
  const attr::Level level = attr::level(event, attr::Level::of(attr::Level::Kind::Error));
  return quote(arena, tmpl, Span::call_site(),
               {{"vesk", vesk}, {"target", target}, {"level", attr::print(arena, level, vesk)}});
}

// `return = ?x` unless Display was asked for, at the span's level unless one is given.
TokenStream ret_event(Arena& arena, const attr::EventArgs& event, TokenStream target,
                      const attr::Level& span_level, TokenStream vesk) {
  const char* tmpl = event.format_mode == attr::FormatMode::Display
                         ? "$vesk::event!(target: $target, $level, return = %x)"
                         : "$vesk::event!(target: $target, $level, return = ?x)";
  const attr::Level level = attr::level(event, span_level);
  return quote(arena, tmpl, Span::call_site(),
               {{"vesk", vesk}, {"target", target}, {"level", attr::print(arena, level, vesk)}});
}

struct Events {
  bool has_err = false, has_ret = false;
  TokenStream err, ret;
};

// The synchronous body: the span is created and entered only when its level is enabled,
// and the guard lives to the end, so the body and the events run inside the span. With
// events the body runs in a closure called at once, so that a `return` in it yields the
// value the events look at. The closure goes through `call_once` so that it is an `FnOnce`:
// called directly, a body that reborrows a captured `&mut` would make it an `FnMut`, which
// may not return that borrow (`fn f(&mut self) -> Result<&mut T, E>`).
TokenStream wrap_sync(Arena& arena, const SpanParts& parts, const Events& ev, TokenStream block,
                      Span block_span, TokenStream vesk) {
  const TokenStream level = attr::print(arena, parts.level, vesk);
  const TokenStream preamble = quote(
      arena,
      "let __vesk_attr_span; let __vesk_attr_guard; "
      "if $vesk::level_enabled!($level) || $vesk::if_log_enabled!($level, {true} else {false}) "
      "{ __vesk_attr_span = $span; $follows_from __vesk_attr_guard = __vesk_attr_span.enter(); }",
      Span::call_site(),
      {{"vesk", vesk}, {"level", level}, {"span", parts.span}, {"follows_from", parts.follows_from}});

  if (ev.has_err && ev.has_ret) {
    return quote(
        arena,
        "$preamble match $vesk::__private::call_once(move || $block) { "
        "#[allow(clippy::unit_arg)] Ok(x) => { $ret_event; Ok(x) }, "
        "Err(e) => { $err_event; Err(e) } }",
        block_span,
        {{"vesk", vesk},
         {"preamble", preamble},
         {"block", block},
         {"ret_event", ev.ret},
         {"err_event", ev.err}});
  }
  if (ev.has_err) {
    return quote(
        arena,
        "$preamble match $vesk::__private::call_once(move || $block) { "
        "#[allow(clippy::unit_arg)] Ok(x) => Ok(x), Err(e) => { $err_event; Err(e) } }",
        block_span,
        {{"vesk", vesk}, {"preamble", preamble}, {"block", block}, {"err_event", ev.err}});
  }
  if (ev.has_ret) {
    return quote(
        arena,
        "$preamble let x = $vesk::__private::call_once(move || $block); "
        "$ret_event; x",
        block_span,
        {{"vesk", vesk}, {"preamble", preamble}, {"block", block}, {"ret_event", ev.ret}});
  }
  return quote(
      arena,
      "#[allow(clippy::suspicious_else_formatting)] { $preamble "
      "#[warn(clippy::suspicious_else_formatting)] $block }",
      block_span, {{"preamble", preamble}, {"block", block}});
}

// The async body: a future built from the block, instrumented with the span only when the
// span is enabled, and awaited either way.
TokenStream wrap_async(Arena& arena, const SpanParts& parts, const Events& ev, TokenStream block,
                       Span block_span, TokenStream vesk) {
  TokenStream future;
  if (ev.has_err && ev.has_ret) {
    future = quote(
        arena,
        "async move { let __match_scrutinee = async move $block.await; "
        "match __match_scrutinee { #[allow(clippy::unit_arg)] Ok(x) => { $ret_event; Ok(x) }, "
        "Err(e) => { $err_event; Err(e) } } }",
        block_span, {{"block", block}, {"ret_event", ev.ret}, {"err_event", ev.err}});
  } else if (ev.has_err) {
    future = quote(
        arena,
        "async move { match async move $block.await { #[allow(clippy::unit_arg)] Ok(x) => Ok(x), "
        "Err(e) => { $err_event; Err(e) } } }",
        block_span, {{"block", block}, {"err_event", ev.err}});
  } else if (ev.has_ret) {
    future = quote(arena, "async move { let x = async move $block.await; $ret_event; x }", block_span,
                   {{"block", block}, {"ret_event", ev.ret}});
  } else {
    future = quote(arena, "async move $block", block_span, {{"block", block}});
  }
  return quote(
      arena,
      "let __vesk_attr_span = $span; let __vesk_instrument_future = $future; "
      "if !__vesk_attr_span.is_disabled() { $follows_from "
      "$vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await } "
      "else { __vesk_instrument_future.await }",
      Span::call_site(),
      {{"vesk", vesk}, {"span", parts.span}, {"future", future}, {"follows_from", parts.follows_from}});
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
