//! Functions of every shape under `#[vesk::instrument]`.

use core::fmt;

/// An error type for `err`.
#[derive(Debug)]
pub struct Failure;

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("failure")
    }
}

/// A plain function.
#[vesk::instrument]
pub fn plain(a: u32, b: &str) -> usize {
    a as usize + b.len()
}

/// `err`, `ret`, a level and custom fields.
#[vesk::instrument(err, ret, level = "debug", fields(kind = "x", later))]
pub fn fallible(n: i64) -> Result<i64, Failure> {
    if n < 0 {
        Err(Failure)
    } else {
        Ok(n)
    }
}

/// An `async` function with `err(Debug)` and `ret(Display)`.
#[vesk::instrument(err(Debug), ret(Display), target = "strict", name = "fetch")]
pub async fn fetch(id: u8) -> Result<u8, Failure> {
    if id == 0 {
        Err(Failure)
    } else {
        Ok(id)
    }
}

/// A type with an instrumented method.
#[derive(Debug)]
pub struct Store;

impl Store {
    /// A method: `self` is recorded through `Debug`.
    #[vesk::instrument(skip(key))]
    pub fn get(&self, key: u64, label: &str) -> u64 {
        key + label.len() as u64
    }
}
