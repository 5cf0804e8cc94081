// Mistakes in `fields(...)`, `name = ...` and `skip ...`.
#[vesk::instrument(fields(a b))]
fn one() {}

#[vesk::instrument(fields(a.))]
fn two() {}

#[vesk::instrument(name = self)]
fn three() {}

#[vesk::instrument(skip)]
fn four() {}

fn main() {}
