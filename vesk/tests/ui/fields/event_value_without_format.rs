// The one value of an `err` or `ret` event: an error type without `Display` (what `err`
// records by default) and a return type without `Debug` (what `ret` records by default)
// are one error each at the attribute, saying how to record it instead.
#[derive(Debug)]
pub struct Failure;

pub struct Opaque;

#[vesk::instrument(err)]
pub fn fails() -> Result<(), Failure> {
    Err(Failure)
}

#[vesk::instrument(ret)]
pub fn opaque() -> Opaque {
    Opaque
}

fn main() {}
