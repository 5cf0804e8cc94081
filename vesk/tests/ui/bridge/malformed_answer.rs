// An answer the binding cannot decode is reported, and the function is still emitted.
#[vesk_macros::__core_malformed_output]
fn still_here() -> u8 {
    7
}

fn main() {
    assert_eq!(still_here(), 7);
}
