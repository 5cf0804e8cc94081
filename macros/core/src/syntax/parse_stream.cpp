#include "syntax/parse_stream.h"

#include <algorithm>
#include <iterator>

namespace vesk::syntax {

using host::Delimiter;
using host::Error;
using host::Span;
using host::TokenTree;

namespace {

uintptr_t stack_address() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

const char* closing(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "`)`";
    case Delimiter::Brace: return "`}`";
    case Delimiter::Bracket: return "`]`";
    case Delimiter::None: return "end of group";
  }
  return "end of group";
}

}  // namespace

ParseContext::ParseContext() : stack_base(stack_address()) {}

NestingGuard::NestingGuard(const ParseStream& at) : ctx_(&at.context()) {
  ++ctx_->depth;
  const uintptr_t here = stack_address();
  const size_t used = here < ctx_->stack_base ? ctx_->stack_base - here : here - ctx_->stack_base;
  if (ctx_->depth > kMaxNesting || used > kMaxStackBytes) {
    --ctx_->depth;
    ctx_ = nullptr;
    throw at.error("nesting too deep: this input is nested deeper than the parser allows");
  }
}

NestingGuard::~NestingGuard() {
  if (ctx_) --ctx_->depth;
}

ParseStream::ParseStream(const host::TokenStream& tokens, Span end, ParseContext& ctx)
    : tokens_(&tokens), end_(end), ctx_(&ctx) {}

const TokenTree* ParseStream::peek_tree(size_t n) const {
  const size_t i = pos_ + n;
  return i < tokens_->size() ? &(*tokens_)[i] : nullptr;
}

bool ParseStream::peek_punct(std::string_view op, size_t n) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek_tree(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing != host::Spacing::Joint) return false;
  }
  return !op.empty();
}

bool ParseStream::peek_any_ident(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident();
}

bool ParseStream::peek_ident(std::string_view text, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident(text);
}

bool ParseStream::peek_lifetime(size_t n) const {
  const TokenTree* q = peek_tree(n);
  const TokenTree* i = peek_tree(n + 1);
  return q && q->is_joint_punct('\'') && i && i->is_ident();
}

bool ParseStream::peek_group(Delimiter d, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_group(d);
}

bool ParseStream::peek_literal(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_literal();
}

TokenTree ParseStream::next_tree() {
  if (is_empty()) throw Error("unexpected end of input", end_);
  return (*tokens_)[pos_++];
}

void ParseStream::skip(size_t n) { pos_ = std::min(pos_ + n, tokens_->size()); }

void ParseStream::expect_punct(std::string_view op, Node& into, Role role) {
  if (!peek_punct(op)) throw error("expected `" + std::string(op) + "`");
  for (size_t i = 0; i < op.size(); ++i) into.add(role, (*tokens_)[pos_++]);
}

void ParseStream::expect_keyword(std::string_view kw, Node& into) {
  if (!peek_ident(kw)) throw error("expected `" + std::string(kw) + "`");
  into.add(Role::Keyword, (*tokens_)[pos_++]);
}

TokenTree ParseStream::expect_ident() {
  const TokenTree* t = peek_tree();
  if (t && t->is_ident()) {
    if (!t->raw && (t->text == "_" || is_keyword(t->text))) {
      throw error("expected identifier, found keyword `" + t->text + "`");
    }
    return (*tokens_)[pos_++];
  }
  throw error("expected identifier");
}

TokenTree ParseStream::expect_any_ident() {
  if (!peek_any_ident()) throw error("expected identifier");
  return (*tokens_)[pos_++];
}

ParseStream ParseStream::enter(const TokenTree& group) const {
  return ParseStream(group.stream, group.close, *ctx_);
}

NodePtr ParseStream::group_node(const TokenTree& group) {
  NodePtr g = make_group(group.delimiter, group.delim_span());
  g->original = group;
  return g;
}

void ParseStream::leave(const ParseStream& inner, Delimiter d) {
  if (!inner.is_empty() && !ctx_->leftover) {
    ctx_->leftover = Error(std::string("unexpected token, expected ") + closing(d), inner.span());
  }
}

Span ParseStream::span() const {
  const TokenTree* t = peek_tree();
  if (!t) return end_;
  return t->is_group() ? t->open : t->span;
}

Error ParseStream::error(std::string_view message) const {
  if (is_empty()) return Error("unexpected end of input, " + std::string(message), end_);
  return Error(std::string(message), span());
}

Error ParseStream::error_at(const TokenTree& tree, std::string_view message) {
  return Error(std::string(message), tree.is_group() ? tree.open : tree.span);
}

void ParseStream::check_empty() const {
  if (ctx_->leftover) throw *ctx_->leftover;
  if (!is_empty()) throw Error("unexpected token", span());
}

bool is_keyword(std::string_view text) {
  static constexpr std::string_view kKeywords[] = {
      "Self",   "abstract", "as",     "async",   "await",  "become",  "box",   "break",
      "const",  "continue", "crate",  "do",      "dyn",    "else",    "enum",  "extern",
      "false",  "final",    "fn",     "for",     "if",     "impl",    "in",    "let",
      "loop",   "macro",    "match",  "mod",     "move",   "mut",     "override", "priv",
      "pub",    "ref",      "return", "self",    "static", "struct",  "super", "trait",
      "true",   "try",      "type",   "typeof",  "unsafe", "unsized", "use",   "virtual",
      "where",  "while",    "yield"};
  return std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords);
}

}  // namespace vesk::syntax
