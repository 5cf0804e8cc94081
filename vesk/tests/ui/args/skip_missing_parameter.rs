// Skipping a parameter that does not exist is an error at the skipped name.
#[vesk::instrument(skip(missing))]
fn f(present: u8) -> u8 {
    present
}

fn main() {
    f(1);
}
