// A function's own attribute under a name that its block does not know (imported under
// another name) would instrument the function a second time: it is an error instead.
use vesk::instrument as traced;

#[derive(Debug)]
struct S;

#[vesk::instrument]
impl S {
    #[traced(ret)]
    fn own(&self) -> u8 {
        1
    }
}

fn main() {
    S.own();
}
