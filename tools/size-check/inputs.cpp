/*
 * Generates Rust source text of a requested size and encodes it into input buffers. Each table row
 * pairs a generator for the attribute's arguments with one for the item, and buffer_for lexes the
 * two texts and encodes them together. Both generators of a row are meant to be called with the
 * same n, because the argument texts name parameters that the item text numbers in the same way.
 * The texts have to lex, but nothing here needs them to type-check, so they use undeclared names
 * freely.
 */
#include "inputs.h"

#include "host/codec.h"
#include "testing/encode_input.h"
#include "testing/lexer.h"

namespace vesk::size_check {
namespace {

std::string num(size_t i) { return std::to_string(i); }

// The unused count is there only to fit the function pointers in Family.
std::string none(size_t) { return ""; }
std::string empty_function(size_t) { return "fn f(a: u32) {}"; }

// Statements of every common kind, numbered so that no two are alike.
std::string statements(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const std::string k = num(i);
    // Unit 0 is the `let`, so whenever n is at least 1 the text defines the v0 that later
    // statements use; unit 6 defines v6.
    switch (i % 6) {
      case 0: s += "let v" + k + ": Vec<u32> = items.iter().map(|x| x * 2 + " + k + ").collect();\n"; break;
      case 1: s += "if v0.len() > " + k + " && !done { total += v0[0] as u64; } else { done = true; }\n"; break;
      case 2: s += "match state.next(" + k + ")? { State::A { id, .. } if id == " + k + " => count += 1, _ => {} }\n"; break;
      case 3: s += "for (j, w) in map.iter_mut().enumerate() { *w += j + " + k + "; }\n"; break;
      case 4: s += "println!(\"{} {:?}\", v0.len(), " + k + ");\n"; break;
      case 5: s += "{ let inner = [0u8; 16]; buf.extend_from_slice(&inner[.." + k + " % 16]); }\n"; break;
    }
  }
  return s;
}

std::string body(size_t n) { return "fn f(items: &[u32], mut state: S) -> Result<u64, E> {\n" + statements(n) + "Ok(total) }"; }

// An inner attribute sends the body to the complete parse.
std::string parsed_body(size_t n) { return "fn f(items: &[u32], mut state: S) -> Result<u64, E> {\n#![allow(unused)]\n" + statements(n) + "Ok(total) }"; }

// The `let` without a value lexes but is no valid statement. It stands last, so all n sound
// statements come before the error.
std::string unparsable_body(size_t n) { return "fn f(a: u32) {\n" + statements(n) + " let x = ; }"; }

std::string params(size_t n) {
  std::string s = "fn f(";
  static const char* kTypes[] = {"u32", "&str", "Vec<u8>", "Option<&'a T>"};
  for (size_t i = 0; i < n; ++i) s += "a" + num(i) + ": " + kTypes[i % 4] + ", ";
  return s + ") {}";
}

// Names the even parameters of params(n): n = 5 gives `skip(a0, a2, a4, )`.
std::string skip_half(size_t n) {
  std::string s = "skip(";
  for (size_t i = 0; i < n; i += 2) s += "a" + num(i) + ", ";
  return s + ")";
}

std::string fields_half(size_t n) {
  std::string s = "fields(";
  // Starting at 1 keeps i - 1 from wrapping and names only parameters that params(n) has: n = 4
  // gives a1 = a1 + a0 and a3 = a3 + a2.
  for (size_t i = 1; i < n; i += 2) s += "a" + num(i) + " = a" + num(i) + " + a" + num(i - 1) + ", ";
  return s + ")";
}

std::string unrecognised(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "x" + num(i) + ", ";
  return s;
}

std::string async_block(size_t n) {
  // Each half numbers its statements from 0 again, so the async block has its own v0. An odd n
  // loses one statement: 5 makes 2 + 2.
  return "fn f(&self) -> Pin<Box<dyn Future<Output = u64> + '_>> {\n" + statements(n / 2) +
         "Box::pin(async move {\n" + statements(n / 2) + "Ok(total) }) }";
}

std::string inner_fns(size_t n) {
  std::string s = "fn f(&self) -> Pin<Box<dyn Future<Output = ()> + '_>> {\n";
  for (size_t i = 0; i < n; ++i) s += "async fn inner" + num(i) + "(_self: &S, x: u32) { x + " + num(i) + "; }\n";
  // Calls the last function, so a front-to-back search for the name passes all the others first.
  // Needs n of at least 1, since n - 1 would wrap at 0.
  return s + "Box::pin(inner" + num(n - 1) + "(self, 1)) }";
}

// Parsed completely (the inner attribute), so that the expression parser and printer see it.
std::string long_chain(size_t n) {
  std::string s = "fn f(a: u32) -> u32 { #![allow(unused)] a";
  // For n = 3 the chain is `a + a0 * a1 - a2`, so tighter-binding products sit among the sums. The
  // parentheses around the name make it a std::string first; two bare literals could not be added.
  for (size_t i = 0; i < n; ++i) s += (i % 3 == 0 ? " + " : i % 3 == 1 ? " * " : " - ") + ("a" + num(i));
  return s + " }";
}

// An impl block of about n members of every kind that the block form reads: plain and async
// methods (the latter read precisely), methods with an attribute of their own, skipped
// ones, async-trait shapes and other members.
std::string impl_block(size_t n) {
  std::string s = "impl<T: Clone> S<T> {\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string k = num(i);
    switch (i % 6) {
      case 0: s += "pub fn m" + k + "(&self, a: u32, pin: u16) -> u32 { a + " + k + " }\n"; break;
      case 1: s += "async fn m" + k + "(&self, x: &str) -> usize { x.len() + " + k + " }\n"; break;
      case 2: s += "#[instrument(ret)] fn m" + k + "(v: Vec<u8>) -> usize { v.len() }\n"; break;
      case 3: s += "#[skip_instrument] fn m" + k + "() {}\n"; break;
      case 4: s += "const C" + k + ": u32 = " + k + ";\n"; break;
      case 5: s += "fn m" + k + "(&self) -> Pin<Box<dyn Future<Output = u32> + '_>> { Box::pin(async move { " + k + " }) }\n"; break;
    }
  }
  return s + "}";
}

// `pin` is a parameter of only the first kind of method in impl_block.
std::string block_args(size_t) { return "level = \"debug\", skip(pin), err"; }

// Order and names matter to main.cpp: it takes the first row as the body for its extremes, finds
// "unrecognised args" and "impl block" by name without checking that they exist, and picks unit
// counts by name, with a default for the rest.
const std::vector<Family> kFamilies = {
    {"body", "decode, reading without the body's parse, encode", 0, none, body},
    {"parsed body", "complete parse of the body, item model, print", 0, none, parsed_body},
    {"unparsable body", "lenient reading", 0, none, unparsable_body},
    {"parameters", "parameter bindings and their fields", 0, none, params},
    {"skips", "skip set, skip check, field filter", 0, skip_half, params},
    {"custom fields", "custom field names, renames in their values", 0, fields_half, params},
    {"unrecognised args", "argument loop, warnings", 0, unrecognised, empty_function},
    {"async block", "async-trait detection and rewriting", 0, none, async_block},
    {"inner async fns", "inner-function detection", 0, none, inner_fns},
    {"operator chain", "expression parse and print", 0, none, long_chain},
    {"impl block", "block reading, per-member dispatch", 0, block_args, impl_block},
    {"copy", "the codec alone", 1, none, body},
};

}  // namespace

const std::vector<Family>& families() { return kFamilies; }

std::vector<uint8_t> buffer_for(uint8_t mode, const std::string& args, const std::string& item) {
  const host::LexedSource a = host::lex(args);
  const host::LexedSource i = host::lex(item);
  // The texts are lexed separately but share one span count, so it is the larger of the two, not
  // the sum: 10 and 300 locations give 300.
  const uint32_t spans = static_cast<uint32_t>(std::max(a.locations.size(), i.locations.size()));
  return host::encode_input(static_cast<host::wire::Mode>(mode), a.tokens, i.tokens, spans);
}

}  // namespace vesk::size_check
