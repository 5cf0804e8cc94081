//! Functions and attribute arguments written by declarative macros: a macro hands every
//! fragment but `ident`, `lifetime` and `tt` on in an invisible group, and the attribute
//! reads through it.
#![deny(warnings)]

use vesk::testing::{self, RecordedValue};
use vesk::Level;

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

// --- attribute values passed as fragments ------------------------------------------------

macro_rules! level_literal {
    ($name:ident, $l:literal) => {
        #[vesk::instrument(level = $l)]
        fn $name() {}
    };
}
macro_rules! level_expr {
    ($name:ident, $l:expr) => {
        #[vesk::instrument(level = $l)]
        fn $name() {}
    };
}
macro_rules! level_path {
    ($name:ident, $l:path) => {
        #[vesk::instrument(level = $l)]
        fn $name() {}
    };
}
macro_rules! named {
    ($name:ident, $n:expr, $t:literal) => {
        #[vesk::instrument(name = $n, target = $t)]
        fn $name() {}
    };
}
macro_rules! bare_name {
    ($name:ident, $n:literal) => {
        #[vesk::instrument($n)]
        fn $name() {}
    };
}
macro_rules! events {
    ($name:ident, $err:literal, $ret:expr, $mode:path) => {
        #[vesk::instrument(err(level = $err), ret(level = $ret, $mode))]
        fn $name(fail: bool) -> Result<u8, String> {
            if fail {
                Err("bad".into())
            } else {
                Ok(1)
            }
        }
    };
}
macro_rules! fields_and_skips {
    ($name:ident, $e:expr, $skipped:expr) => {
        #[vesk::instrument(skip($skipped), fields(a = $e, b = $e * 2))]
        fn $name(secret: u32, kept: u32) {
            let _ = (secret, kept);
        }
    };
}
macro_rules! whole_arguments {
    ($name:ident, $($m:meta),*) => {
        #[vesk::instrument($($m),*)]
        fn $name(x: u32) -> u32 {
            x
        }
    };
}

level_literal!(level_from_literal, "debug");
level_expr!(level_from_number, 2);
level_expr!(level_from_expr_path, Level::WARN);
level_path!(level_from_path, vesk::Level::ERROR);
named!(name_and_target, "custom", "app::db");
bare_name!(bare_name_literal, "bare");
events!(event_levels, "warn", 1, Display);
fields_and_skips!(fields_from_fragments, 1 + 2, secret);
whole_arguments!(from_meta, level = "trace", skip_all, ret, name = "meta");

#[test]
fn attribute_values_from_fragments_are_read_through_their_groups() {
    let captured = testing::capture(|| {
        level_from_literal();
        level_from_number();
        level_from_expr_path();
        level_from_path();
        name_and_target();
        bare_name_literal();
        let _ = event_levels(true);
        let _ = event_levels(false);
        fields_from_fragments(1, 2);
        from_meta(5);
    });
    assert_eq!(captured.span("level_from_literal").level, Level::DEBUG);
    assert_eq!(captured.span("level_from_number").level, Level::DEBUG);
    assert_eq!(captured.span("level_from_expr_path").level, Level::WARN);
    assert_eq!(captured.span("level_from_path").level, Level::ERROR);
    assert_eq!(captured.span("custom").target, "app::db");
    captured.span("bare");

    let spans = captured.spans_named("event_levels");
    let error = &spans[0].events()[0];
    assert_eq!(error.level, Level::WARN);
    error.assert_field_display("error", "bad");
    let ret = &spans[1].events()[0];
    assert_eq!(ret.level, Level::TRACE);
    ret.assert_field_display("return", "1");

    captured
        .span("fields_from_fragments")
        .assert_no_field("secret")
        .assert_field("kept", RecordedValue::U64(2))
        .assert_field("a", RecordedValue::I64(3))
        .assert_field("b", RecordedValue::I64(6));

    let meta = captured.span("meta");
    assert_eq!(meta.level, Level::TRACE);
    meta.assert_no_field("x").events()[0].assert_field_debug("return", "5");
}
