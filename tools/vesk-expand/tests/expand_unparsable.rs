// The body of `broken` is not Rust, so the file does not parse; the instrumented functions
// are still found in the tokens.
#[instrument]
fn broken() { let = ; }

mod m {
    #[inline]
    #[vesk::instrument(level = "info")]
    pub(crate) fn fine<T>(t: T) -> T where T: Copy { t }
}

macro_rules! make {
    () => { #[instrument] fn made() {} };
}
