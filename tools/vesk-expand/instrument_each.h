// The instrument-each mode: every function of every Rust file under the given paths goes
// through the macro, as the compiler would call it, with one argument list; each expansion
// is written out with the spans of its tokens. Two builds of the core that write the same
// text expand alike, token for token and span for span.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vesk::tools {

// Writes one line per function: `path:line:col`, then the expansion's tokens, each followed
// by `@` and where its span points (`line:col` in the file, `aN` for the N-th span of the
// argument list, `-` for the call site). A joint punctuation character is followed by `~`;
// a group is written `(@whole/open ... )@close` with its delimiter (`«` `»` for none).
// Line breaks inside literals are written `↵`. A file that does not lex or parse gets one line saying so. Returns the number of
// functions written.
size_t instrument_each(const std::string& args, const std::vector<std::string>& paths,
                       std::ostream& out);

// The same for every impl block and trait definition with a body (the attribute's block
// form). Each expansion must also parse as items: one that does not gets ` UNPARSED` and the
// parser's message at the end of its line. Returns the number of blocks written; `unparsed`
// counts those that did not parse.
size_t instrument_each_block(const std::string& args, const std::vector<std::string>& paths,
                             std::ostream& out, size_t& unparsed);

}  // namespace vesk::tools
