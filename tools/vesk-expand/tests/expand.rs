//! A file with instrumented functions at every depth.
use std::fmt::Debug;

/// Documented and inlined: both attributes stay.
#[inline]
#[instrument]
pub fn top_level(a: u8) -> u8 { a }

#[vesk::instrument(level = "debug", skip(b))]
async fn with_args<T: Debug>(a: u8, b: T) -> Result<u8, ()> where T: Clone { Ok(a) }

#[::vesk::instrument]
fn through_absolute_path() {}

mod inner {
    pub struct S;
    impl S {
        #[instrument(fields(x = 1))]
        pub fn method(&self) {}
    }
    pub trait T {
        #[instrument]
        fn provided(&self) -> u32 { 0 }
    }
}

fn outer() {
    #[instrument(name = "nested")]
    fn nested_in_body() {}
    let closure = || {
        #[vesk::instrument]
        fn in_closure() {}
    };
}

#[instrument]
fn instrumented_outer() {
    #[instrument]
    fn instrumented_inner() {}
}

// Not the instrument attribute, or not a function: left alone.
#[instrumented]
fn other_attribute() {}
#[vesk::instrument::other]
fn other_path() {}
#[derive(Debug)]
struct NotAFunction;

macro_rules! make {
    ($name:ident) => {
        #[instrument]
        fn $name() {}
    };
}
