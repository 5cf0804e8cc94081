// Input the argument parser does not recognise is a deprecation warning at each token;
// the function is still instrumented. (The error at the end only makes the test fail to
// compile so that the warnings are shown.)
#[vesk::instrument(foo, bar = 1)]
fn f() {}

fn main() {
    f();
    compile_error!("end of test");
}
