/*
 * Peeks test the trees ahead without moving, the expect calls consume only what matches, and both
 * work on a position that each stream holds for itself. Errors, the nesting depth and the leftover
 * of a group sit in the one ParseContext that a stream shares with the streams made from it. A
 * Delimited steps the outer stream past a group and opens an inner stream on its contents. Tokens
 * left inside do not stop the parse at once: close notes them in the context, and check_empty
 * turns the note into an error, so it has to run after the parsing is done.
 */
#include "syntax/parse_stream.h"

#include "host/internal.h"

namespace vesk::syntax {

using host::Delimiter;
using host::Error;
using host::Span;
using host::Str;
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

// refuse_nesting starts its text with this prefix and is_nesting_refusal looks for it, so a change
// of wording belongs here, where both see it.
constexpr Str kNestingRefusal = "nesting too deep: ";

}  // namespace

// Stack use is measured from the frame that makes the context, so make it on the thread that
// parses, before descending.
ParseContext::ParseContext(host::Arena& a) : arena(a), stack_base(stack_address()) {}

Failed refuse_nesting(const ParseStream& at, bool stack) {
  host::Text message(at.arena());
  message << kNestingRefusal;
  if (stack) {
    message << "parsing this input takes more than ";
    message.number(kMaxStackBytes >> 20) << " MiB of stack, the parser's limit";
  } else {
    message << "this input nests more than ";
    message.number(kMaxNesting) << " levels of syntax, the parser's limit";
  }
  return at.fail(message.str());
}

bool is_nesting_refusal(const host::Error& error) {
  return error && error.count() == 1 && error.message().starts_with(kNestingRefusal);
}

NestingGuard::NestingGuard(const ParseStream& at) : ctx_(&at.context()) {
  ++ctx_->depth;
  const uintptr_t here = stack_address();
  // Subtracting the smaller address from the larger keeps the unsigned result from wrapping,
  // whichever way the stack grows.
  const size_t used = here < ctx_->stack_base ? ctx_->stack_base - here : here - ctx_->stack_base;
  if (ctx_->depth > ctx_->deepest) ctx_->deepest = ctx_->depth;
  if (used > ctx_->deepest_stack) ctx_->deepest_stack = used;
  if (ctx_->depth > kMaxNesting || used > kMaxStackBytes) {
    // The destructor skips a guard whose context is null, so a refused level has to give back its
    // count here.
    --ctx_->depth;
    ctx_ = nullptr;
    refuse_nesting(at, used > kMaxStackBytes);
  }
}

bool ParseStream::peek_punct(Str op, size_t n) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek_tree(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    // The last character's spacing is not checked: `:` also matches the start of `::`, so test the
    // longer operator first where both may stand.
    if (i + 1 < op.size() && t->spacing != host::Spacing::Joint) return false;
  }
  return !op.empty();
}

bool ParseStream::peek_any_ident(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident();
}

bool ParseStream::peek(Word word, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident(word);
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

const TokenTree* ParseStream::next_tree() {
  if (is_empty()) return fail_with(Error(ctx_->arena, "unexpected end of input", end_));
  return &tokens_[pos_++];
}

void ParseStream::skip(size_t n) {
  pos_ += n;
  if (pos_ > tokens_.size()) pos_ = tokens_.size();
}

bool ParseStream::expect_punct(Str op, Node& into, Role role) {
  if (!peek_punct(op)) return fail((host::Text(ctx_->arena) << "expected `" << op << "`").str());
  // The whole operator was matched above, so a failure consumes nothing and leaves `into` as it
  // was.
  for (size_t i = 0; i < op.size(); ++i) into.add(role, &tokens_[pos_++]);
  return true;
}

bool ParseStream::expect(Word word, Node& into) {
  if (!peek(word)) return fail((host::Text(ctx_->arena) << "expected `" << word << "`").str());
  into.add(Role::Keyword, &tokens_[pos_++]);
  return true;
}

const TokenTree* ParseStream::expect_ident() {
  const TokenTree* t = peek_tree();
  if (t && t->is_ident()) {
    // A raw identifier such as `r#fn` passes, since only non-raw text is held against the
    // keywords.
    if (!t->raw && (t->text == keyword::Underscore || is_keyword(t->text))) {
      return fail(
          (host::Text(ctx_->arena) << "expected identifier, found keyword `" << t->text << "`")
              .str());
    }
    return &tokens_[pos_++];
  }
  return fail("expected identifier");
}

const TokenTree* ParseStream::expect_any_ident() {
  if (!peek_any_ident()) return fail("expected identifier");
  return &tokens_[pos_++];
}

Node* ParseStream::group_node(const TokenTree& group) const {
  Node* g = make_group(ctx_->arena, group.delimiter, group.delim_span());
  g->original = &group;
  return g;
}

namespace {

const TokenTree& group_at(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t || !t->is_group()) host::internal_error("Delimited: no group at the current position");
  s.skip();
  return *t;
}

}  // namespace

// Members initialise in declaration order: `tree` consumes the group first, and `node` and `inner`
// are then built from it.
Delimited::Delimited(ParseStream& outer)
    : tree(group_at(outer)),
      node(outer.group_node(tree)),
      inner(tree.stream, tree.close, outer.context()),
      ctx_(outer.context()) {}

Node* Delimited::close() {
  // Only the first leftover is kept, and the node is returned even so.
  if (!inner.is_empty() && !ctx_.leftover) {
    ctx_.leftover = Error(
        ctx_.arena,
        (host::Text(ctx_.arena) << "unexpected token, expected " << closing(tree.delimiter)).str(),
        inner.span());
  }
  return node;
}

Span ParseStream::span() const {
  const TokenTree* t = peek_tree();
  if (!t) return end_;
  return t->is_group() ? t->open : t->span;
}

Error ParseStream::error(Str message) const {
  if (is_empty()) {
    return Error(ctx_->arena, (host::Text(ctx_->arena) << "unexpected end of input, " << message).str(),
                 end_);
  }
  return Error(ctx_->arena, message, span());
}

Failed ParseStream::fail(Str message) const { return fail_with(error(message)); }

Failed ParseStream::fail_at(const TokenTree& tree, Str message) const {
  return fail_with(Error(ctx_->arena, message, tree.is_group() ? tree.open : tree.span));
}

bool ParseStream::check_empty() const {
  // The leftover goes first: if `(a b) c` is read only as far as `a` inside and the group outside,
  // the error points at `b`, not `c`.
  if (ctx_->leftover) return fail_with(ctx_->leftover);
  if (!is_empty()) return fail_with(Error(ctx_->arena, "unexpected token", span()));
  return true;
}

}  // namespace vesk::syntax
