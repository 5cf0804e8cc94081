#!/usr/bin/env run-script
//! Inner doc with "quotes" and \ backslash.
#![allow(dead_code)]

/// Outer doc.
/** Block doc. */
pub(crate) fn r#try<'a, 'r#b, T: ?Sized + 'static>(x: &'a T, _: &mut [u8; 0x1F]) -> ! where T: Fn(u8) -> u8 {
    let ints = (0, 1_000u32, 0xffu8, 0o17, 0b1010_1010i64, 1usize);
    let floats = (1.0, 2., 1e10, 1.5e-3f64, 1f32, 12.34_f32, x.0.1);
    let ranges = (1..2, 1..=2, ..3, 1.0..2.0, 1.max(2));
    let strings = ("a\"b\\c\n", "line \
                    continued", r"raw", r#"with "quotes""#, r##"a"#b"##, "suffix"sfx);
    let bytes = (b'x', b'\'', b"bytes\xff", br"raw", br#"r"aw"#, c"cstr", cr"raw", cr#"x"#);
    let chars = ('a', '\'', '\\', '\n', '\u{1F600}', '😀', ' ');
    let ünïcode = 变量 <<= a >>= b && c || !d != e -> f => g :: h;
    'outer: loop { break 'outer; }
    m!(a $x # [y]); n![]; o! {}
    /* block /* nested */ comment */ // line comment
    //// not a doc comment
    /***/ /**/
    a + = b; a+-b; & &&x; *&y; x?.z; a<-b; x :: y
}
