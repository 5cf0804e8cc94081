// Mistakes inside `err(...)` and `ret(...)`.
#[vesk::instrument(err(Debug, Display))]
fn one() -> Result<(), String> { Ok(()) }

#[vesk::instrument(err(debug))]
fn two() -> Result<(), String> { Ok(()) }

#[vesk::instrument(ret(level = 1, Debug, x))]
fn three() {}

#[vesk::instrument(err(Debug,))]
fn four() -> Result<(), String> { Ok(()) }

fn main() {}
