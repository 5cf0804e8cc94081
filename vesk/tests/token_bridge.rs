//! Tokens of every kind go through the C++ core and come back identical: the core's copy
//! mode rebuilds every token as a new one, so this checks both directions of the bridge.

macro_rules! through_core {
    ($e:expr) => {
        #[vesk_macros::__copy_through_core]
        fn from_fragment() -> i64 {
            $e
        }
        #[vesk_macros::__copy_through_core]
        const FRAGMENT_TEXT: &str = vesk_macros::__describe_tokens!($e * 2);
        const FRAGMENT_DIRECT: &str = vesk_macros::__describe_tokens!($e * 2);
    };
}

// `$e` reaches the attribute inside a none-delimited group.
through_core!(40 + 2);

// A macro's `$crate` reaches the attribute as an identifier that no macro can create, so the
// core hands it back as it came.
macro_rules! through_core_with_crate {
    () => {
        #[vesk_macros::__copy_through_core]
        fn crate_path() -> i64 {
            $crate::ANSWER
        }
    };
}

const ANSWER: i64 = 7;
through_core_with_crate!();

// The second copy moves every token to the call site, where the core sends what it can as
// source text for the compiler to read back: the same tokens must arrive.
macro_rules! compare_text {
    ($($t:tt)*) => {
        #[vesk_macros::__copy_through_core]
        const THROUGH: &str = vesk_macros::__describe_tokens!($($t)*);
        #[vesk_macros::__copy_at_call_site]
        const AS_TEXT: &str = vesk_macros::__describe_tokens!($($t)*);
        const DIRECT: &str = vesk_macros::__describe_tokens!($($t)*);
        // Rebuilt tokens carry their input trees' spans, found by number.
        #[vesk_macros::__copy_through_core]
        const THROUGH_SPANS: &str = vesk_macros::__describe_spans!($($t)*);
        const DIRECT_SPANS: &str = vesk_macros::__describe_spans!($($t)*);
    };
}

compare_text! {
    /// Doc comments arrive as attributes.
    fn every_kind<'a, T: 'a + Clone>(r#type: &'a [T], r#match: u8) -> (usize, &'static str) {
        /* nested /* block */ comment */
        let _ints = (1u8, 0x1F_i32, 0o7, 0b1010, 1_000usize, 3e10f64, 2.5, 1e-3, x.0.1);
        let _strs = ("q \"q\" \n", r#"raw "str""#, b"bytes", br#"rawb"#, 'c', b'x', '\u{1F600}', c"c");
        let _ops = (1 << 2 >> 1, 3 != 4, 5 <= 6 && true || false, a::b => c ..= d, x -= 1, y |= 2);
        let _alone = (x = -1, y & &z, !!w, < <, ..= .., # !);
        let nested = [[(1, 2)], [(3, 4)]];
        let label = 'outer: loop { break 'outer nested.len() };
        ünïcödé::ident
    }
}

/// Doc comments and attributes survive as well.
#[vesk_macros::__copy_through_core]
#[allow(clippy::all, unused)]
fn every_kind<'a, T: 'a + Clone>(r#type: &'a [T], r#match: u8) -> (usize, &'a [T]) {
    let nested = [[(1, 2)], [(3, 4)]];
    let label = 'outer: loop {
        break 'outer nested.len();
    };
    let _ = |x: &mut i32| -> i32 {
        *x += 1;
        *x
    };
    (label + r#type.len() + r#match as usize, r#type)
}

/// A function rebuilt at the call site, most of it sent as text, still compiles and runs.
#[vesk_macros::__copy_at_call_site]
fn sum_of_squares(items: &[i64]) -> i64 {
    let mut total = 0;
    for x in items.iter() {
        total += x * x;
    }
    total
}

#[test]
fn tokens_survive_the_round_trip() {
    assert_eq!(sum_of_squares(&[1, 2, 3]), 14);
    assert_eq!(from_fragment(), 42);
    assert_eq!(crate_path(), 7);
    assert_eq!(FRAGMENT_TEXT, FRAGMENT_DIRECT);
    assert!(FRAGMENT_TEXT.starts_with("Group(None)["), "{FRAGMENT_TEXT}");
    assert_eq!(THROUGH, DIRECT);
    assert_eq!(AS_TEXT, DIRECT);
    assert_eq!(THROUGH_SPANS, DIRECT_SPANS);
    assert!(DIRECT_SPANS.matches("bytes(").count() > 150, "{DIRECT_SPANS}");
    for probe in
        ["Ident(r#type)", "Punct(\'Joint) Ident(a)", "Punct(=Joint) Punct(>Alone)", "Literal(0.1)"]
    {
        assert!(DIRECT.contains(probe), "{probe} missing from {DIRECT}");
    }
    assert_eq!(every_kind(&[1, 2, 3], 7), (12, &[1, 2, 3][..]));
}
