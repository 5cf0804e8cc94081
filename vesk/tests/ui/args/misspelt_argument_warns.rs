// A misspelt argument is unrecognised input like any other, a deprecation warning at its
// token, and one near an argument keyword ends with the keyword it was probably meant to
// be. (The error at the end only makes the test fail to compile so that the warnings are
// shown.)
#[vesk::instrument(skp(password))]
fn login(password: &str) {
    let _ = password;
}

#[vesk::instrument(Level = 1)]
fn tick() {}

fn main() {
    login("s3cret");
    tick();
    compile_error!("end of test");
}
