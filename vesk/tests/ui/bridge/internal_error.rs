// A failure inside the engine is reported as one error, and the function is still emitted.
#[vesk_macros::__core_internal_error]
fn still_here() -> u8 {
    7
}

fn main() {
    assert_eq!(still_here(), 7);
}
