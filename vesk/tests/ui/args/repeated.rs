// Repeated arguments are refused at the repeated keyword or literal; each attribute
// reports one error, and the annotated function is not emitted.
#[vesk::instrument("a", name = "b")]
fn one() {}

#[vesk::instrument(parent = None, parent = None)]
fn two() {}

#[vesk::instrument(skip_all, skip())]
fn three() {}

#[vesk::instrument(skip(a, a))]
fn four(a: u8) {}

fn main() {
    one();
}
