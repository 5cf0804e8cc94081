// Every form of literal token the language has, each written as its own source text; the
// lexer reads each as one token and the boundary accepts each as one the compiler may send.
#pragma once

namespace vesk::test_data {

inline constexpr const char* kLiteralForms[] = {
    // integers in every radix, separators, suffixes
    "0", "42", "1_000", "1u8", "1_i64", "0x1F", "0xffff_ffffu32", "0x1f32", "0o17",
    "0o7_7usize", "0b1010", "0b1010_1010i64",
    // floats
    "1.0", "1.", "1e10", "1E5", "1e+7", "1.5e-3f64", "1f32", "12.34_f32", "0.1", "1e_3",
    "2.5E10",
    // strings with escapes, unicode, line continuations and suffixes
    R"("")", R"("hello")", R"("a\"b")", R"("\\")", R"("\n\t\r\0\x7f\u{1F600}")",
    "\"line \\\n    continued\"", "\"multi\nline\"", "\"ünïcödé\"", R"("x"suffix)",
    // raw strings with any number of hashes
    R"(r"raw \ no escape")", R"(r#"has "quotes""#)", R"(r##"a"#b"##)", R"(r#"x"#sfx)",
    // characters
    "'a'", R"('\'')", R"('\\')", R"('\n')", R"('\u{1F600}')", "'😀'", "' '", "'\"'",
    "'a'suffix",
    // bytes, byte strings, C strings
    "b'x'", R"(b'\'')", R"(b'\x7f')", R"(b"bytes")", R"(b"\xff")", R"(br"raw")",
    R"(br#"r"aw"#)", R"(c"cstr")", R"(c"\0")", R"(cr"raw c")", R"(cr##"x"##)",
};

}  // namespace vesk::test_data
