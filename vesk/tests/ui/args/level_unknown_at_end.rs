// An unknown level as the last argument: the error is at the attribute (end of input).
#[vesk::instrument(level = "verbose")]
fn f() {}

fn main() {}
