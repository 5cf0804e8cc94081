// Mistakes in a block's arguments are reported once, at the block's attribute, and the block
// comes back without spans, so that nothing else goes missing; a function's own attribute is
// as strict as it is on its own.
#[derive(Debug)]
struct S;

#[vesk::instrument(level = "nope")]
impl S {
    fn a(&self) {}
    fn b(&self) {}
    #[vesk::instrument(skip(missing))]
    fn c(&self) {}
}

// `err` means what it means on a function: each function returning something else is an
// error at the attribute.
#[vesk::instrument(err)]
impl S {
    fn fallible(&self) -> Result<u8, String> {
        Ok(1)
    }
    fn infallible(&self) -> u8 {
        1
    }
}

trait T {
    fn d(&self) {}
}

// A `skip` that no function of the block has is a mistake, as on a function (a misspelt name
// would let the value it meant be recorded).
#[vesk::instrument(skip(nowhere))]
impl T for S {
    fn d(&self) {}
}

fn main() {
    S.a();
    S.b();
    let _ = S.fallible();
    S.d();
}
