// Unrecognised input in a block's arguments is one deprecation warning at each token, not
// one per function. (The error at the end only makes the test fail to compile so that the
// warnings are shown.)
#[derive(Debug)]
struct S;

#[vesk::instrument(foo)]
impl S {
    fn a(&self) {}
    fn b(&self) {}
    fn c(&self) {}
}

fn main() {
    S.a();
    S.b();
    S.c();
    compile_error!("end of test");
}
