// Token streams and texts as std::string, for tests and tools.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "host/str.h"
#include "host/token.h"

namespace vesk::host {

inline std::string str(Str s) { return std::string(s.ptr, s.len); }
inline Str str(std::string_view s) { return Str(s.data(), s.size()); }
inline bool operator==(Str a, std::string_view b) { return std::string_view(a.ptr, a.len) == b; }
inline bool operator==(Str a, const std::string& b) { return std::string_view(a.ptr, a.len) == b; }
inline bool operator==(Str a, const char* b) { return std::string_view(a.ptr, a.len) == b; }
inline std::ostream& operator<<(std::ostream& os, Str s) { return os.write(s.ptr, s.len); }

// The identifier as it is printed: with `r#` when raw.
inline std::string ident_text(const TokenTree& t) { return (t.raw ? "r#" : "") + str(t.text); }

// Renders the stream as Rust source text, one space between tokens where needed.
std::string to_source(TokenStream stream);

}  // namespace vesk::host
