// An unknown level followed by more arguments: the error is at the token after the literal.
#[vesk::instrument(level = "verbose", name = "x")]
fn f() {}

fn main() {}
