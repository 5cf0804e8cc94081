// Impl blocks and traits under the attribute (tools/test-extra/vesk-expand.sh).
struct S;

#[vesk::instrument(level = "debug")]
impl S {
    fn counted(&self) {}
    #[vesk::skip_instrument]
    fn uncounted(&self) {}
    const fn constant() -> u8 {
        1
    }
}

#[vesk::instrument(skip(self))]
trait T {
    fn declared(&self);
    fn provided(&self) -> u8 {
        2
    }
}

impl S {
    fn plain(&self) {}
}
