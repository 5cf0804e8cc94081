/*
 * Puts functions or blocks found in Rust files through the core's byte-level entry and prints each
 * decoded answer as text. For each file, instrument_all lexes, parses and walks the tree; for each
 * match, expand_one encodes the tokens, calls the core and lets AnswerPrinter read the bytes. File
 * and argument spans share one id range, so an id alone tells where a token came from. In block
 * mode the item is expanded a second time, in process, to test that the output parses.
 */
#include "instrument_each.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "call_macro.h"
#include "fn_items.h"
#include "host/codec.h"
#include "host/error.h"
#include "source_file.h"
#include "syntax/parse.h"
#include "testing/encode_input.h"
#include "testing/lexer.h"
#include "testing/parse_file.h"
#include "testing/syntax_entries.h"
#include "testing/to_source.h"

// A non-zero result means no answer, and expand_one then neither reads nor frees the buffer.
// Otherwise the buffer must go back through vesk_core_free.
extern "C" int vesk_core_expand(const uint8_t* in, size_t in_len, uint8_t** out,
                                size_t* out_len) noexcept;
extern "C" void vesk_core_free(uint8_t* buf) noexcept;

namespace vesk::tools {
namespace {

using host::Delimiter;
using host::Span;
using host::TokenStream;
using host::TokenTree;

// `tokens` with every span id moved up by `offset`, so that the argument list's spans
// follow the file's in one numbering.
TokenStream shifted(host::Arena& arena, TokenStream tokens, uint32_t offset) {
  host::TokenBuilder out(arena);
  // Works on copies, so the argument tokens keep their own ids and can be shifted afresh for the
  // next file.
  for (TokenTree t : tokens) {
    auto shift = [&](Span& s) { s.id += offset; };
    shift(t.span);
    shift(t.open);
    shift(t.close);
    if (t.is_group()) t.stream = shifted(arena, t.stream, offset);
    out.push(t);
  }
  return out.stream();
}

// Every input tree in pre-order over both streams: the numbering that the answer's
// references use.
void number_trees(TokenStream s, std::vector<const TokenTree*>& out) {
  // A group is numbered before its contents: `a (b c) d` gives a 0, the group 1, b 2, c 3 and d 4.
  // The pointers refer into the streams, which must outlive the vector.
  for (const TokenTree& t : s) {
    out.push_back(&t);
    if (t.is_group()) number_trees(t.stream, out);
  }
}

// Literal text with its line breaks shown as `↵`, so that each function stays on one line.
void append_literal(std::string& out, std::string_view text) {
  // Going byte by byte is enough for UTF-8, where neither line-break byte occurs inside a longer
  // sequence.
  for (char c : text) {
    if (c == '\n') {
      out += "↵";
    } else if (c == '\r') {
      out += "␍";
    } else {
      out += c;
    }
  }
}

// Reads the core's answer as the host binding does, writing each token as described in
// the header. A malformed answer ends the line with a note.
class AnswerPrinter {
 public:
  AnswerPrinter(const uint8_t* data, size_t len, const std::vector<const TokenTree*>& inputs,
                const host::LexedSource& file, uint32_t file_spans, std::string& out)
      : data_(data), len_(len), inputs_(inputs), file_(file), file_spans_(file_spans),
        out_(out) {}

  void run() {
    const uint8_t status = u8();
    // A failure answer holds a length and a message instead of a token stream.
    if (status == 1) {
      const uint32_t n = u32();
      out_ += " FAILURE ";
      append_literal(out_, text(n));
      return;
    }
    if (status != 0) return malformed("status");
    stream(0);
    if (ok_ && pos_ != len_) malformed("trailing bytes");
  }

 private:
  void malformed(const char* what) {
    // Only the first problem is written; clearing ok_ then stops the loop in `stream`.
    if (ok_) out_ += std::string(" MALFORMED ") + what;
    ok_ = false;
  }
  uint8_t u8() {
    // The comma expression writes the note and yields zero, so callers need no check of their own
    // before the loop sees ok_ cleared.
    if (pos_ + 1 > len_) return malformed("end"), 0;
    return data_[pos_++];
  }
  uint32_t u32() {
    if (pos_ + 4 > len_) return malformed("end"), 0;
    uint32_t v = 0;
    // Little-endian, whatever the machine's byte order: 2C 01 00 00 gives 44 + 256 = 300.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::string_view text(uint32_t n) {
    if (pos_ + n > len_) return malformed("end"), std::string_view();
    // A view into the answer buffer, not a copy, so it must be used before the buffer is freed.
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

  // With file_spans_ at 100, id 0 prints as `@-`, id 99 as a line and column, and id 102 as `@a2`.
  void span(Span s) {
    out_ += '@';
    if (s.id == 0) {
      out_ += '-';
    } else if (s.id < file_spans_) {
      const host::SourceLocation at = file_.location(s);
      out_ += std::to_string(at.line) + ':' + std::to_string(at.column);
    } else {
      out_ += 'a' + std::to_string(s.id - file_spans_);
    }
  }

  static const char* open(Delimiter d) {
    // Indexed by the enumerator's value, so the order here and in kClose must match Delimiter. The
    // answer's delimiter byte is cast straight to it, which is why `stream` refuses values above 3
    // first.
    static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
    return kOpen[static_cast<int>(d)];
  }
  static const char* close(Delimiter d) {
    static constexpr const char* kClose[] = {")", "}", "]", "»"};
    return kClose[static_cast<int>(d)];
  }

  // An input tree handed back by reference, written as a new one would be.
  void input_tree(const TokenTree& t) {
    out_ += ' ';
    switch (t.kind) {
      case host::TokenKind::Ident: out_ += host::ident_text(t); break;
      case host::TokenKind::Literal: append_literal(out_, std::string_view(t.text.ptr, t.text.len)); break;
      case host::TokenKind::Punct:
        out_ += t.ch;
        if (t.spacing == host::Spacing::Joint) out_ += '~';
        break;
      case host::TokenKind::Group:
        out_ += open(t.delimiter);
        span(t.span);
        out_ += '/';
        span(t.open);
        for (const TokenTree& c : t.stream) input_tree(c);
        out_ += ' ';
        out_ += close(t.delimiter);
        span(t.close);
        // A group has already written its three spans, so it must not reach the shared one below.
        return;
    }
    span(t.span);
  }

  // A tree of a text entry, read by the lexer as the compiler reads it: every token gets
  // the call site's span.
  void text_tree(const TokenTree& t) {
    out_ += ' ';
    switch (t.kind) {
      case host::TokenKind::Ident: out_ += host::ident_text(t); break;
      case host::TokenKind::Literal: append_literal(out_, std::string_view(t.text.ptr, t.text.len)); break;
      case host::TokenKind::Punct:
        out_ += t.ch;
        if (t.spacing == host::Spacing::Joint) out_ += '~';
        break;
      case host::TokenKind::Group:
        out_ += open(t.delimiter);
        // These ids would belong to the text's own lexing, not to the file, so fixed marks are
        // written. `(x)` comes out as ` (@-/@- x@- )@-`, its last mark being the one after the
        // switch.
        out_ += "@-/@-";
        for (const TokenTree& c : t.stream) text_tree(c);
        out_ += ' ';
        out_ += close(t.delimiter);
        break;
    }
    out_ += "@-";
  }

  void text_entry(std::string_view text) {
    try {
      // Holds the tokens for as long as they are being printed.
      const host::LexedSource lexed = host::lex(text);
      for (const TokenTree& t : lexed.tokens) text_tree(t);
    } catch (const host::LexError&) {
      malformed("text");
    }
  }

  void stream(size_t depth) {
    // Bounds the recursion, which goes one level deeper for each new group in the answer.
    if (depth > host::kMaxCodecDepth) return malformed("depth");
    const uint32_t count = u32();
    for (uint32_t i = 0; i < count && ok_; ++i) {
      const uint8_t kind = u8();
      // Kinds 4, 6 and 5 are handled ahead of the switch because their printers write a space
      // before each tree themselves.
      if (kind == 4) {
        const uint32_t origin = u32();
        if (origin >= inputs_.size()) return malformed("reference");
        input_tree(*inputs_[origin]);
        continue;
      }
      // Splices in what an input group holds, without its delimiters, so the reference must name a
      // group.
      if (kind == 6) {
        const uint32_t origin = u32();
        if (origin >= inputs_.size() || !inputs_[origin]->is_group()) return malformed("contents");
        for (const TokenTree& t : inputs_[origin]->stream) input_tree(t);
        continue;
      }
      if (kind == 5) {
        text_entry(text(u32()));
        continue;
      }
      out_ += ' ';
      switch (kind) {
        case 0: {
          const uint8_t d = u8();
          if (d > 3) return malformed("delimiter");
          // A new group carries a single span, printed as whole, open and close to give the same
          // shape as an input group.
          const Span whole{u32()};
          out_ += open(static_cast<Delimiter>(d));
          span(whole);
          out_ += "/";
          span(whole);
          stream(depth + 1);
          out_ += ' ';
          out_ += close(static_cast<Delimiter>(d));
          span(whole);
          break;
        }
        case 1: {
          // Each read moves pos_, so the span is taken first although it is printed last;
          // reordering these calls would misread the fields.
          const Span s{u32()};
          if (u8()) out_ += "r#";
          out_.append(text(u32()));
          span(s);
          break;
        }
        case 2: {
          const Span s{u32()};
          out_ += static_cast<char>(u8());
          if (u8()) out_ += '~';
          span(s);
          break;
        }
        case 3: {
          const Span s{u32()};
          append_literal(out_, text(u32()));
          span(s);
          break;
        }
        // An unknown kind has no known length, so reading cannot resume after it.
        default: return malformed("kind");
      }
    }
  }

  const uint8_t* data_;
  size_t len_;
  // The next unread byte; the readers check against len_ before moving it.
  size_t pos_ = 0;
  bool ok_ = true;
  const std::vector<const TokenTree*>& inputs_;
  const host::LexedSource& file_;
  // The first id that belongs to the argument list instead of the file.
  uint32_t file_spans_;
  std::string& out_;
};

// The macro called through the core's `extern "C"` entry, as the host binding calls it.
std::string expand_one(TokenStream args, TokenStream item,
                       const host::LexedSource& file, uint32_t span_count) {
  const uint32_t file_spans = static_cast<uint32_t>(file.locations.size());
  const std::vector<uint8_t> in = host::encode_input(host::wire::Mode::Instrument, args, item, span_count);
  std::vector<const TokenTree*> inputs;
  // Arguments go before the item: if they hold 3 trees, the item's first tree is number 3.
  number_trees(args, inputs);
  number_trees(item, inputs);
  uint8_t* answer = nullptr;
  size_t answer_len = 0;
  std::string line;
  if (vesk_core_expand(in.data(), in.size(), &answer, &answer_len) != 0) return " NO ANSWER";
  // Must finish before the free below, since the printer reads the buffer in place.
  AnswerPrinter(answer, answer_len, inputs, file, file_spans, line).run();
  vesk_core_free(answer);
  return line;
}

}  // namespace

// Whether the macro's output for `item` parses as items; the parser's message when not.
std::string unparsed_expansion(host::Arena& arena, TokenStream args, TokenStream item) {
  const TokenStream expansion = call_instrument(arena, args, item);
  syntax::ParseContext ctx(arena);
  syntax::ParseStream s(expansion, Span::call_site(), ctx);
  const syntax::Node* file = syntax::parse_file(s);
  // The second test catches tokens left over after the last item that parsed.
  if (file && s.check_empty()) return "";
  return host::str(ctx.error.message());
}

// Every function (or, with `blocks`, every impl block and trait) of every file, through
// the macro; see the header.
size_t instrument_all(const std::string& args_text, const std::vector<std::string>& paths,
                      std::ostream& out, bool blocks, size_t& unparsed) {
  // Lexed once and outside the per-file try, so bad arguments end the whole run while a bad file
  // is only reported and skipped.
  const host::LexedSource args_src = host::lex(args_text);  // throws LexError on bad input
  size_t functions = 0;
  for (const std::string& p : paths) {
    std::vector<std::string> walk_errors;
    for (const std::string& path : rust_files(p, walk_errors)) {
      std::string text;
      host::LexedSource src;
      try {
        // Thrown as a lexing error so that an unreadable file shares the report and the skip
        // below.
        if (!read_source(path, text)) throw host::LexError{"cannot read the file", {}};
        src = host::lex(text);
      } catch (const host::LexError& e) {
        out << path << ": does not lex: " << e.message << '\n';
        continue;
      }
      syntax::ParseContext ctx(*src.arena);
      syntax::ParseStream s(src.tokens, Span::call_site(), ctx);
      syntax::Node* tree = syntax::parse_file(s);
      if (!tree || !s.check_empty()) {
        out << path << ": does not parse: " << ctx.error.message() << '\n';
        continue;
      }
      const uint32_t file_spans = static_cast<uint32_t>(src.locations.size());
      // Id 0 is the call site in both tables, hence the minus one. With 100 file entries and 4
      // argument entries, argument ids 1 to 3 become 100 to 102, and span_count is 103.
      const TokenStream args = shifted(*src.arena, args_src.tokens, file_spans - 1);
      const uint32_t span_count =
          file_spans + static_cast<uint32_t>(args_src.locations.size()) - 1;
      auto each = [&](syntax::Child& c) {
        const host::SourceLocation at = src.location(c.node->first_span());
        const TokenStream item = syntax::print(*c.node);
        out << path << ':' << at.line << ':' << at.column
            << expand_one(args, item, src, span_count);
        if (blocks) {
          // expand_one leaves only text behind, so the parse test needs its own expansion as
          // tokens.
          const std::string problem = unparsed_expansion(*src.arena, args, item);
          if (!problem.empty()) {
            out << " UNPARSED " << problem;
            ++unparsed;
          }
        }
        out << '\n';
        ++functions;
        // Has the walk go on inside this item, so nested functions or blocks get lines of their
        // own.
        return true;
      };
      if (blocks) {
        for_each_block(*tree, each);
      } else {
        for_each_fn(*tree, each);
      }
    }
    for (const std::string& e : walk_errors) out << e << ": cannot walk the directory\n";
  }
  return functions;
}

size_t instrument_each(const std::string& args, const std::vector<std::string>& paths,
                       std::ostream& out) {
  // Stays zero, as only the block form counts into it.
  size_t unparsed = 0;
  return instrument_all(args, paths, out, false, unparsed);
}

size_t instrument_each_block(const std::string& args, const std::vector<std::string>& paths,
                             std::ostream& out, size_t& unparsed) {
  return instrument_all(args, paths, out, true, unparsed);
}

}  // namespace vesk::tools
