// A `const fn` is refused with exactly one error at the attribute, wherever it stands.
#[vesk::instrument]
const fn at_module_level() {}

struct S;

impl S {
    #[vesk::instrument]
    const fn in_an_impl() {}
}

fn main() {
    #[vesk::instrument]
    const fn in_a_body() {}
}
