// A body that does not parse is still instrumented; the compiler reports its own error in
// the user's code and nothing comes from the macro.
#[vesk::instrument]
fn f(x: u8) -> u8 {
    let y = x +;
    y
}

fn main() {}
