//! Functions and attribute arguments written by declarative macros: a macro hands every
//! fragment but `ident`, `lifetime` and `tt` on in an invisible group, and the attribute
//! reads through it.
#![deny(warnings)]

use vesk::testing::{self, RecordedValue};

// --- parameter types passed as `$t:ty` ---------------------------------------------------

/// `fn $name(x: $t)`, recording `x` by the type that `$t` holds.
macro_rules! takes {
    ($name:ident, $t:ty) => {
        #[vesk::instrument]
        fn $name(x: $t) {
            let _ = x;
        }
    };
}

/// `fn $name(x: &$t)`.
macro_rules! takes_ref {
    ($name:ident, $t:ty) => {
        #[vesk::instrument]
        fn $name(x: &$t) {
            let _ = x;
        }
    };
}

/// Through a second macro, which wraps the fragment once more.
macro_rules! takes_again {
    ($name:ident, $t:ty) => {
        takes!($name, $t);
    };
}

takes!(takes_u32, u32);
takes!(takes_bool, bool);
takes!(takes_str_ref, &str);
takes!(takes_string, String);
takes!(takes_mut_string, &mut String);
takes!(takes_path, std::num::NonZeroU8);
takes_ref!(takes_ref_str, str);
takes_again!(takes_again_u32, u32);
takes!(takes_option, Option<u32>);
takes!(takes_vec, Vec<u8>);
takes_ref!(takes_ref_slice, [u8]);

#[test]
fn parameter_types_from_fragments_are_judged_by_the_type_inside() {
    let mut s = String::from("m");
    let captured = testing::capture(|| {
        takes_u32(1);
        takes_bool(true);
        takes_str_ref("s");
        takes_string("t".into());
        takes_mut_string(&mut s);
        takes_path(std::num::NonZeroU8::new(3).unwrap());
        takes_ref_str("r");
        takes_again_u32(2);
        takes_option(Some(1));
        takes_vec(vec![1]);
        takes_ref_slice(&[2]);
    });
    let field = |name: &str| captured.span(name).field("x").cloned();
    assert_eq!(field("takes_u32"), Some(RecordedValue::U64(1)));
    assert_eq!(field("takes_bool"), Some(RecordedValue::Bool(true)));
    assert_eq!(field("takes_str_ref"), Some(RecordedValue::str("s")));
    assert_eq!(field("takes_string"), Some(RecordedValue::str("t")));
    assert_eq!(field("takes_mut_string"), Some(RecordedValue::str("m")));
    assert_eq!(field("takes_path"), Some(RecordedValue::U64(3)));
    assert_eq!(field("takes_ref_str"), Some(RecordedValue::str("r")));
    assert_eq!(field("takes_again_u32"), Some(RecordedValue::U64(2)));
    // Inside generic arguments, or a slice, the type is recorded through Debug as ever.
    assert_eq!(field("takes_option"), Some(RecordedValue::Debug("Some(1)".into())));
    assert_eq!(field("takes_vec"), Some(RecordedValue::Debug("[1]".into())));
    assert_eq!(field("takes_ref_slice"), Some(RecordedValue::Debug("[2]".into())));
}
