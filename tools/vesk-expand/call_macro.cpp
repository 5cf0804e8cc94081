#include "call_macro.h"

#include <exception>
#include <string>

#include "host/error.h"
#include "lib/entry.h"

namespace vesk::tools {

host::TokenStream call_instrument(const host::TokenStream& args, const host::TokenStream& item) {
  std::string failure;
  try {
    return lib::instrument(args, item);
  } catch (const host::Error& e) {
    failure = "unhandled error: " + e.message();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  host::TokenStream out =
      host::Error("vesk-instrument internal error: " + failure, host::Span::call_site())
          .to_compile_error();
  out.append(item);
  return out;
}

}  // namespace vesk::tools
