//! The names the expansion uses are its own: whatever the user has in scope under the names
//! `x`, `e`, `Ok`, `Err`, `Some`, `None`, `module_path!` or `file!`, an instrumented
//! function compiles, computes and records what it does without the attribute.
//!
//! Each module holds the user's items, then the same function twice, once plain and once
//! instrumented. The crate denies warnings, as the programs that found these faults did.
#![deny(warnings)]

use vesk::testing::{self, RecordedValue};

/// A constant named like the binding of the returned value.
mod const_x {
    #[allow(non_upper_case_globals, dead_code)]
    const x: u32 = 7;

    pub fn plain() -> u32 {
        5
    }

    #[vesk::instrument(ret)]
    pub fn instrumented() -> u32 {
        5
    }
}

/// A constant named like the binding of the error.
mod const_e {
    #[allow(non_upper_case_globals, dead_code)]
    const e: &str = "e";

    pub fn plain(fail: bool) -> Result<u32, String> {
        if fail {
            Err("bad".into())
        } else {
            Ok(1)
        }
    }

    #[vesk::instrument(err)]
    pub fn instrumented(fail: bool) -> Result<u32, String> {
        if fail {
            Err("bad".into())
        } else {
            Ok(1)
        }
    }
}

/// An enum whose variants `Ok` and `Err` are imported over the prelude's, and one with
/// `Some` and `None`.
mod variants {
    #[allow(dead_code)]
    pub enum Outcome {
        Ok(u32),
        Err(u32),
    }
    #[allow(dead_code)]
    pub enum Maybe {
        Some(u32),
        None,
    }
    #[allow(unused_imports)]
    use Maybe::*;
    #[allow(unused_imports)]
    use Outcome::*;

    pub fn plain(fail: bool) -> Result<u32, u32> {
        if fail {
            Result::Err(2)
        } else {
            Result::Ok(1)
        }
    }

    #[vesk::instrument(err, ret, follows_from = Option::<vesk::Id>::None)]
    pub fn instrumented(fail: bool) -> Result<u32, u32> {
        if fail {
            Result::Err(2)
        } else {
            Result::Ok(1)
        }
    }

    #[vesk::instrument(err, ret)]
    pub async fn instrumented_async(fail: bool) -> Result<u32, u32> {
        if fail {
            Result::Err(2)
        } else {
            Result::Ok(1)
        }
    }
}

/// Macros named like the ones the expansion calls, and a constant named like the loop
/// variable of `follows_from`.
mod local_macros {
    #[allow(unused_macros)]
    macro_rules! module_path {
        () => {
            "not-the-module"
        };
    }
    #[allow(unused_macros)]
    macro_rules! file {
        () => {
            "not-the-file"
        };
    }
    #[allow(unused_macros)]
    macro_rules! compile_error {
        ($($t:tt)*) => {
            0
        };
    }
    #[allow(non_upper_case_globals, dead_code)]
    const cause: u32 = 7;
    #[allow(non_upper_case_globals, dead_code)]
    const site: u32 = 7;

    pub fn plain(a: u32) -> u32 {
        a + 1
    }

    #[vesk::instrument(ret, follows_from = [vesk::Span::current().id()].into_iter().flatten())]
    pub fn instrumented(a: u32) -> u32 {
        a + 1
    }
}

#[test]
fn a_constant_named_like_a_binding_takes_nothing_over() {
    assert_eq!(const_x::plain(), 5);
    let (got, captured) = testing::capture_with(const_x::instrumented);
    assert_eq!(got, 5);
    assert_eq!(captured.events()[0].field("return"), Some(&RecordedValue::debug("5")));

    for fail in [false, true] {
        let (got, captured) = testing::capture_with(|| const_e::instrumented(fail));
        assert_eq!(got, const_e::plain(fail));
        let events = captured.events();
        assert_eq!(events.len(), usize::from(fail));
        if fail {
            events[0].assert_field_display("error", "bad");
        }
    }
}

#[test]
fn variants_named_ok_err_some_and_none_in_scope_take_nothing_over() {
    for fail in [false, true] {
        let (got, captured) = testing::capture_with(|| variants::instrumented(fail));
        assert_eq!(got, variants::plain(fail));
        let events = captured.events();
        assert_eq!(events.len(), 1);
        if fail {
            events[0].assert_field_display("error", "2");
        } else {
            events[0].assert_field_debug("return", "1");
        }

        let (got, _) =
            testing::capture_with(|| testing::block_on(variants::instrumented_async(fail)));
        assert_eq!(got, variants::plain(fail));
    }
}

#[test]
fn local_macros_named_like_the_expansions_own_take_nothing_over() {
    assert_eq!(local_macros::plain(1), 2);
    let (got, captured) = testing::capture_with(|| local_macros::instrumented(1));
    assert_eq!(got, 2);
    let span = captured.span("instrumented");
    assert_eq!(span.target, "user_names::local_macros");
    assert_eq!(span.file, "vesk/tests/user_names.rs");
    assert_eq!(captured.events()[0].target, "user_names::local_macros");
}
