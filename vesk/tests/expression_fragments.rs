//! Functions written by declarative macros compute the same with and without the attribute.
//!
//! A macro hands an `$e:expr` fragment on in an invisible group, which groups it like
//! parentheses: `$e * 2` with `$e` = `1 + 2` is 6. Each row below writes one function twice
//! from the same tokens, once plain and once instrumented, and compares what they return.
//! The crate denies warnings, so a redundant parenthesis the expansion wrote would fail it.
#![deny(warnings)]

use std::future::Future;
use std::pin::Pin;

use vesk::testing::{self, block_on, RecordedValue};

/// `mod $m { fn plain ...; fn instrumented ... }`: the same function, once without and once
/// with `#[vesk::instrument($args)]`.
macro_rules! twice {
    ($m:ident [$($args:tt)*] fn $($rest:tt)*) => {
        mod $m {
            #![allow(unused_imports)]
            use super::*;
            pub fn plain $($rest)*
            #[vesk::instrument(name = "instrumented", $($args)*)]
            pub fn instrumented $($rest)*
        }
    };
}

/// Asserts that both functions of `$m` give `$expected` for the same arguments, and that the
/// instrumented one made its span.
macro_rules! assert_row {
    ($m:ident ($($arg:expr),*) == $expected:expr) => {{
        assert_eq!($m::plain($($arg),*), $expected, "{} without the attribute", stringify!($m));
        let (got, captured) = testing::capture_with(|| $m::instrumented($($arg),*));
        assert_eq!(got, $expected, "{} with the attribute", stringify!($m));
        assert_eq!(captured.span_names(), ["instrumented"], "{}", stringify!($m));
    }};
}

pub const YES: bool = true;
pub const NO: bool = false;

#[derive(Debug, PartialEq)]
pub struct S {
    a: i64,
}

macro_rules! times_two {
    ($m:ident, $e:expr) => { twice!($m [skip_all] fn() -> i64 { $e * 2 }); };
}
macro_rules! negated {
    ($m:ident, $e:expr) => { twice!($m [] fn() -> i64 { -$e }); };
}
macro_rules! squared {
    ($m:ident, $e:expr) => { twice!($m [] fn() -> i64 { $e.pow(2) }); };
}
macro_rules! as_u8 {
    ($m:ident, $e:expr) => { twice!($m [] fn() -> u8 { $e as u8 }); };
}
macro_rules! tried {
    ($m:ident, $r:ident, $e:expr) => {
        twice!($m [] fn($r: &Result<i64, ()>) -> Result<i64, ()> {
            let v = $e?;
            Ok(v + 1)
        });
    };
}
macro_rules! borrowed {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> bool {
            let r: &bool = &$e;
            *r
        });
    };
}
macro_rules! not {
    ($m:ident, $e:expr) => { twice!($m [] fn() -> bool { !$e }); };
}
macro_rules! equal {
    ($m:ident, $a:expr, $b:expr) => { twice!($m [] fn() -> bool { $a == $b }); };
}
macro_rules! range_from {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> std::ops::Range<i64> {
            let r = $e..;
            r.start
        });
    };
}
macro_rules! closure {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> i64 {
            let f = || -$e;
            f()
        });
    };
}
macro_rules! scrutinee {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> i64 {
            match $e {
                S { a } => a,
            }
        });
    };
}
macro_rules! tail_block {
    ($m:ident, $e:expr) => { twice!($m [] fn(x: i64) -> i64 { if x > 0 { $e * x } else { 0 } }); };
}
pub const THREE: usize = 3;
pub fn get<const N: usize>() -> usize {
    N
}
macro_rules! const_argument {
    ($m:ident, $n:expr, $c:expr) => {
        twice!($m [] fn() -> usize { [0u8; $n].len() * 10 + get::<$c>() });
    };
}

times_two!(times_two_row, 1 + 2);
negated!(negated_row, 1 + 2);
squared!(squared_row, 1i64 + 2i64);
as_u8!(cast_row, 1u32 << 9);
tried!(try_row, r, *r);
borrowed!(reference_row, 2 > 1);
not!(not_row, 1 == 2);
equal!(equality_row, YES || NO, NO);
range_from!(range_row, 0..3);
closure!(closure_row, 1 + 2);
scrutinee!(scrutinee_row, S { a: 7 });
tail_block!(nested_block_row, 1 + 2);
const_argument!(const_argument_row, 1 + 2, THREE);

#[test]
fn expression_fragments_keep_their_grouping() {
    assert_row!(times_two_row() == 6);
    assert_row!(negated_row() == -3);
    assert_row!(squared_row() == 9);
    assert_row!(cast_row() == 0);
    assert_row!(try_row(&Ok(2)) == Ok(3));
    assert_row!(reference_row() == true);
    assert_row!(not_row() == true);
    assert_row!(equality_row() == false);
    assert_row!(range_row() == (0..3));
    assert_row!(closure_row() == -3);
    assert_row!(scrutinee_row() == 7);
    assert_row!(nested_block_row(2) == 6);
    assert_row!(const_argument_row() == 33);
}

// A custom field's value, the parent and the causes come from the attribute's own tokens.
macro_rules! field_row {
    ($e:expr, $parent:expr, $causes:expr) => {
        #[vesk::instrument(skip_all, parent = $parent, follows_from = $causes, fields(x = $e * 2))]
        fn with_field() {}
    };
}
field_row!(1 + 2, None, no_causes());

fn no_causes() -> Vec<Option<vesk::Id>> {
    Vec::new()
}

#[test]
fn expression_fragments_in_custom_fields_keep_their_grouping() {
    let captured = testing::capture(with_field);
    captured.span("with_field").assert_field("x", RecordedValue::I64(6));
}

// The async-trait shapes print the outer body's statements, and an inner `async fn`'s body,
// back as well.
type BoxedFuture = Pin<Box<dyn Future<Output = i64> + Send>>;

macro_rules! boxed_block {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> BoxedFuture {
            let v = $e * 2;
            Box::pin(async move { v })
        });
    };
}
macro_rules! inner_async_fn {
    ($m:ident, $e:expr) => {
        twice!($m [] fn() -> BoxedFuture {
            async fn inner() -> i64 {
                $e * 2
            }
            Box::pin(inner())
        });
    };
}

boxed_block!(boxed_block_row, 1 + 2);
inner_async_fn!(inner_async_fn_row, 1 + 2);

#[test]
fn expression_fragments_keep_their_grouping_in_async_trait_shapes() {
    for (plain, instrumented) in [
        (boxed_block_row::plain as fn() -> BoxedFuture, boxed_block_row::instrumented as fn() -> _),
        (inner_async_fn_row::plain, inner_async_fn_row::instrumented),
    ] {
        assert_eq!(block_on(plain()), 6);
        let (got, captured) = testing::capture_with(|| block_on(instrumented()));
        assert_eq!(got, 6);
        assert_eq!(captured.span_names(), ["instrumented"]);
    }
}

// Types, patterns, blocks, items, lifetimes and paths passed as fragments: `&$t` with several
// bounds and `&$q` with a range pattern need parentheses too.
macro_rules! other_fragments {
    ($t:ty, $p:pat, $q:pat, $b:block, $i:item, $l:lifetime, $path:path) => {
        twice!(other_fragments_row [skip(f)] fn<$l>(f: &$l $t, v: Option<i64>) -> i64 {
            $i
            let g: &$t = f;
            let boxed: Box<&$t> = Box::new(g);
            let n = match v {
                $p => 1,
                _ => 0,
            };
            let limit: $path = 10;
            let either = match &n {
                &$q => $b,
                _ => 0,
            };
            n + boxed() as i64 + $b + helper() + limit + either
        });
    };
}
other_fragments!(
    dyn Fn() -> u32 + Send + Sync,
    Some(2),
    1..=2,
    { 100 },
    fn helper() -> i64 { 1000 },
    'a,
    std::primitive::i64
);

// A `$s:stmt` fragment is not read by the macro's parser, so this body is instrumented as
// raw tokens; the fragments in it keep their grouping all the same.
macro_rules! unparsed_body {
    ($s:stmt, $t:ty, $e:expr) => {
        twice!(unparsed_body_row [skip(f)] fn(f: &$t) -> i64 {
            $s
            let g: &$t = f;
            g() as i64 + $e * 2
        });
    };
}
unparsed_body!(let _unused = 1, dyn Fn() -> u32 + Send + Sync, 1 + 2);

#[test]
fn other_fragments_keep_working() {
    let f = || 5u32;
    assert_row!(other_fragments_row(&f, Some(2)) == 1216);
    assert_row!(unparsed_body_row(&f) == 11);
}
