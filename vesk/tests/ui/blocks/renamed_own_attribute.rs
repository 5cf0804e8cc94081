// A function's own attribute or marker under a name that its block does not know (imported
// under another name) would instrument the function a second time or come too late: it is
// an error that names what the block knows.
use vesk::instrument as traced;
use vesk::skip_instrument as quiet;

#[derive(Debug)]
struct S;

#[vesk::instrument]
impl S {
    #[traced(ret)]
    fn own(&self) -> u8 {
        1
    }

    #[quiet]
    fn skipped(&self) -> u8 {
        2
    }
}

fn main() {
    S.own();
    S.skipped();
}
