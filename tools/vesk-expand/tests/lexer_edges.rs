// Token forms that are easy to get wrong; compared with the compiler's tokens. This is a
// token sequence, not a Rust program.
/// doc with 'single' "double" \backslash	tab, é combining, [​] zero width, 变 😀
//! inner doc
/** block doc */ /*! inner block doc */ /**/ /***/ /*** plain */ //// plain
/* nested /* block */ comment */
'a 'static '_ 'r#raw 'a' '\'' '\\' '\n' '\x41' '\u{1F600}' '😀' ' ' 'a'sfx
&'a &&'b <'c> x:'d
b'a' b'\'' b'\\' b'\x7f' b"\xff\n" br"raw" br#"r"aw"# br##"x"#y"##
c"c" c"\x01\u{41}" cr"raw" cr#"r"aw"# "s"sfx r"r"sfx r#"x"#sfx
"line \
   continuation" "multi
line" "\u{10FFFF}\x7f\r\t\0"
0 00 007 1_000 1__2 0x0 0xDEAD_beef 0xffu8 0x1f32 0o0 0o17_i64 0b0 0b1010_1010u128
1.0 1. 2.5e10 1e10 1E-5 1e+7 1e_5 1.5e-3f64 1f32 1_f64 12.34_f32 0.1e1_0
1..2 1...2 1..=2 ..=3 1.0..2.0 1.max 1.0.max 1.e3 x.0.1 x.0 .5 ..
r#match r#fn r#x _ __ _x x_ ünïcode 变量
:: ::< -> => <- <= >= == != && || ! ~ + - * / % ^ & | @ . , ; : # $ ?
<<= >>= += -= *= /= %= ^= &= |= ... ..= &&& ||| =>> -->
+/**/+ +//x
+ - $x #x #!x #! [y] # ! [y] #[y] #![y]
( ) [ ] { } ((())) [[[]]] {{{}}} ([{}])
