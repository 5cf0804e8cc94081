// `crate = path` is checked like the other arguments: one error at the offending token.
#[vesk::instrument(crate = vesk, crate = vesk)]
fn twice() {}

#[vesk::instrument(crate vesk)]
fn without_eq() {}

#[vesk::instrument(crate = "vesk")]
fn not_a_path() {}

fn main() {}
