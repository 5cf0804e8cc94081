/*
 * Keeps exceptions from the core away from the caller, which gets a token stream whether or not
 * the macro succeeded.
 */
#include "call_macro.h"

#include <new>

#include "host/error.h"
#include "host/internal.h"
#include "entry/entry.h"

namespace vesk::tools {

host::TokenStream call_instrument(host::Arena& arena, host::TokenStream args,
                                  host::TokenStream item) {
  host::Str failure;
  try {
    return entry::instrument(arena, args, item);
  } catch (const host::InternalError& e) {
    failure = e.message;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (...) {
    failure = "unknown exception";
  }
  // Reached only through a handler, since success returns from inside the try; the three kinds of
  // failure share this one output.
  host::TokenBuilder out(arena);
  out.append(host::Error(arena, (host::Text(arena) << "vesk-instrument internal error: " << failure).str(),
                         host::Span::call_site())
                 .to_compile_error(arena));
  out.append(item);
  return out.stream();
}

}  // namespace vesk::tools
