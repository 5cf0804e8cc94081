//! Tokens of every kind go through the C++ core and come back identical.

macro_rules! through_core {
    ($e:expr) => {
        #[vesk_macros::__copy_through_core]
        fn from_macro() -> i64 {
            $e
        }
    };
}

through_core!(40 + 2);

/// Doc comments arrive as attributes.
#[vesk_macros::__copy_through_core]
#[allow(clippy::all, unused)]
fn every_kind<'a, T: 'a + Clone>(r#type: &'a [T], r#match: u8) -> (usize, &'static str, &'a [T]) {
    /* nested /* block */ comment */
    let _ints = (1u8, 0x1F_i32, 0o7, 0b1010, 1_000usize, 3e10f64, 2.5, 1e-3);
    let _strs =
        ("plain \"q\" \n", r#"raw "str""#, b"bytes", br#"rawb"#, 'c', b'x', '\u{1F600}', c"cstr");
    let _ops = (1 << 2 >> 1, 3 != 4, 5 <= 6 && true || false, r#match as u32);
    let nested = [[(1, 2)], [(3, 4)]];
    let label = 'outer: loop {
        break 'outer nested.len();
    };
    let _ = |x: &mut i32| -> i32 {
        *x += 1;
        *x -= 1;
        *x
    };
    (label + r#type.len(), stringify!(a::b => c ..= d), r#type)
}

#[test]
fn tokens_survive_the_round_trip() {
    assert_eq!(from_macro(), 42);
    let (n, text, slice) = every_kind(&[1, 2, 3], 7);
    assert_eq!(n, 5);
    assert_eq!(text, "a :: b => c ..= d");
    assert_eq!(slice, &[1, 2, 3]);
}
