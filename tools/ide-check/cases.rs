// The inputs that vesk-ide-check expands under rustc and under rust-analyzer's proc-macro
// server. Each case carries `#[rec::input(NAME)]` before the attribute and
// `#[rec::output(NAME)]` after it, which write down what rustc handed the attribute and what
// came back. Some cases do not compile: that is their point (the compiler's errors are part
// of the answer). Cases that are made by the program (deep nesting) are added after this file.
#![allow(dead_code, unused_variables)]

extern crate vesk_ide_recorder as rec;

use std::future::Future;
use std::pin::Pin;

#[rec::input(plain)]
#[vesk::instrument]
#[rec::output(plain)]
fn plain(a: u32, name: &str) -> u32 {
    a + name.len() as u32
}

#[rec::input(err_ret_level)]
#[vesk::instrument(err, ret, level = "debug")]
#[rec::output(err_ret_level)]
fn err_ret_level(a: u32) -> Result<u32, String> {
    if a > 3 { Err(format!("{a} is too big")) } else { Ok(a) }
}

#[rec::input(async_fn)]
#[vesk::instrument(fields(extra = 1))]
#[rec::output(async_fn)]
async fn async_fn(a: u32) -> u32 {
    a * 2
}

#[rec::input(body_syntax_error)]
#[vesk::instrument]
#[rec::output(body_syntax_error)]
fn body_syntax_error(x: u8) -> u8 {
    let y = x +;
    y
}

macro_rules! doubled {
    ($name:ident, $e:expr) => {
        #[rec::input(expr_fragment)]
        #[vesk::instrument(ret)]
        #[rec::output(expr_fragment)]
        fn $name(a: i64) -> i64 {
            $e * a
        }
    };
}
doubled!(expr_fragment, 1 + 2);

#[rec::input(bad_level)]
#[vesk::instrument(level = "verbose")]
#[rec::output(bad_level)]
fn bad_level(a: u32) -> u32 {
    a
}

#[rec::input(bad_skip)]
#[vesk::instrument(skip(missing), ret)]
#[rec::output(bad_skip)]
fn bad_skip(present: u8) -> u8 {
    present
}

#[rec::input(const_fn)]
#[vesk::instrument]
#[rec::output(const_fn)]
const fn const_fn(a: u32) -> u32 {
    a
}

#[derive(Debug)]
struct Store {
    items: Vec<u32>,
}

impl Store {
    #[rec::input(method)]
    #[vesk::instrument(skip(self), fields(len = self.items.len()))]
    #[rec::output(method)]
    fn method(&mut self, item: u32) -> usize {
        self.items.push(item);
        self.items.len()
    }
}

#[rec::input(impl_block)]
#[vesk::instrument(skip(self))]
#[rec::output(impl_block)]
impl Store {
    fn count(&self) -> usize {
        self.items.len()
    }
    #[vesk::instrument(ret)]
    fn first(&self) -> Option<u32> {
        self.items.first().copied()
    }
    #[vesk::skip_instrument]
    fn quiet(&self) {}
}

#[rec::input(async_trait_shape)]
#[vesk::instrument(err)]
#[rec::output(async_trait_shape)]
fn async_trait_shape(x: u32) -> Pin<Box<dyn Future<Output = Result<u32, String>> + Send>> {
    Box::pin(async move {
        if x == 0 { Err("zero".to_string()) } else { Ok(x + 1) }
    })
}

mod facade {
    pub use vesk as diag;
}

#[rec::input(crate_path)]
#[vesk::instrument(crate = facade::diag, ret)]
#[rec::output(crate_path)]
fn crate_path(a: u32) -> u32 {
    a
}

macro_rules! written_by_macro {
    ($name:ident, $t:ty, $level:expr, $e:expr) => {
        #[rec::input(macro_rules)]
        #[vesk::instrument(level = $level, ret)]
        #[rec::output(macro_rules)]
        pub fn $name(value: $t) -> $t {
            let doubled = $e;
            doubled + value
        }
    };
}
written_by_macro!(macro_rules, u64, "warn", 2 * 21);

#[rec::input(unrecognized_arguments)]
#[vesk::instrument(foo, bar = 1, ret)]
#[rec::output(unrecognized_arguments)]
fn unrecognized_arguments(a: u32) -> u32 {
    a
}
