/*
 * Walks an encoded call once and judges it in steps: whether the bytes follow the layout, whether
 * the span ids stay below the declared count, and whether the numbering and token texts are ones
 * the binding would send. judge_input reads through a Cursor and keeps going after a bad span or
 * text, since those spoil only the later verdicts, while a broken layout stops the walk. It also
 * returns the span rule for checking an answer to this input.
 */
#include "input_check.h"

#include <string>
#include <vector>

#include "binding.h"
#include "host/codec.h"
#include "host/utf8.h"
#include "testing/to_source.h"

namespace vesk::fuzz {

namespace {

using host::wire::Tag;

// A failed read clears `ok`, which is never set again, and yields zero or an empty string. Several
// fields can thus be read before `ok` is tested.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  uint8_t u8() {
    if (pos >= size) return ok = false, 0;
    return data[pos++];
  }
  uint32_t u32() {
    if (size - pos < 4) return ok = false, 0;
    const uint32_t v = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return v;
  }
  std::string text() {
    const uint32_t n = u32();
    if (!ok || size - pos < n) return ok = false, std::string();
    std::string s(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return s;
  }
};

}  // namespace

InputVerdict judge_input(const uint8_t* data, size_t size) {
  InputVerdict v;
  Cursor c{data, size};
  if (c.u32() != host::wire::kMagic) return v;
  v.mode = c.u8();
  v.span_count = c.u32();
  if (!c.ok || v.mode > static_cast<uint8_t>(host::wire::Mode::CopyAtCallSite) ||
      v.span_count == 0) {
    return v;
  }
  bool sendable = true, spans_ok = true, numbered = true;
  std::vector<bool> groups;
  // Part 0 is the tree's own span, 1 and 2 a group's delimiters.
  auto span = [&](uint32_t part) {
    const uint32_t id = c.u32();
    if (id >= v.span_count) spans_ok = false;
    // The current tree is already in `groups`, so its number is the size less one: the very first
    // tree must carry id 1.
    if (id != 3 * (groups.size() - 1) + 1 + part) numbered = false;
  };
  for (int stream = 0; stream < 2 && c.ok; ++stream) {
    // Entries left to read at each open level, innermost last. `groups` is not reset between the
    // two streams, so numbering runs on from the arguments into the item.
    std::vector<uint32_t> open{c.u32()};
    while (c.ok && !open.empty()) {
      if (open.back() == 0) {
        open.pop_back();
        continue;
      }
      --open.back();
      ++v.trees;
      const auto tag = static_cast<Tag>(c.u8());
      groups.push_back(tag == Tag::Group);
      switch (tag) {
        case Tag::Group: {
          if (c.u8() > static_cast<uint8_t>(host::wire::Delimiter::None)) c.ok = false;
          span(0), span(1), span(2);
          open.push_back(c.u32());
          // The bottom element is the stream itself and is not counted, so a top-level group has
          // depth 1.
          if (open.size() - 1 > v.depth) v.depth = open.size() - 1;
          break;
        }
        case Tag::Ident: {
          span(0);
          const bool raw = c.u8() != 0;
          const std::string text = c.text();
          // The binding writes `r#` ones as raw, and `$crate` as the compiler names it.
          sendable = sendable && host::is_valid_utf8(host::str(text)) &&
                     (valid_ident(text, raw) || (!raw && text == "$crate"));
          break;
        }
        case Tag::Punct: {
          span(0);
          const uint8_t ch = c.u8();
          sendable = sendable && valid_punct(ch);
          if (c.u8() > static_cast<uint8_t>(host::wire::Spacing::Joint)) c.ok = false;
          break;
        }
        case Tag::Literal: {
          span(0);
          const std::string text = c.text();
          sendable = sendable && host::is_valid_utf8(host::str(text)) && lexes_as_one_literal(text);
          break;
        }
        default: c.ok = false;
      }
    }
  }
  v.layout_ok = c.ok && c.pos == size;
  v.well_formed = v.layout_ok && spans_ok;
  numbered = numbered && v.span_count == 3 * v.trees + 1;
  v.sendable = v.well_formed && numbered && sendable;
  v.spans.numbered = numbered;
  v.spans.groups = std::move(groups);
  // When the input is not well formed, the unnumbered bound drops to 1, which admits only id 0.
  v.spans.span_count = v.well_formed ? v.span_count : 1;
  return v;
}

}  // namespace vesk::fuzz
