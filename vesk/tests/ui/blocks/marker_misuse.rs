// `#[skip_instrument]` only means something on a function inside an instrumented block:
// anywhere else it is an error, and so are arguments or an `#[instrument]` beside it.
#[vesk::skip_instrument]
fn alone() {}

#[derive(Debug)]
struct S;

impl S {
    #[vesk::skip_instrument]
    fn in_a_plain_block(&self) {}
}

#[vesk::instrument]
impl S {
    #[vesk::skip_instrument(please)]
    fn with_arguments(&self) {}

    #[vesk::instrument]
    #[vesk::skip_instrument]
    fn both(&self) {}
}

#[vesk::instrument]
trait Declared {
    #[vesk::skip_instrument]
    fn declared_only(&self);
}

fn main() {
    alone();
    S.in_a_plain_block();
    S.with_arguments();
}
