// A default method of a trait records `self`, whose type is not known to have
// `Debug`: one error, with the compiler's hint to restrict `Self`.
pub trait Named {
    #[vesk::instrument]
    fn name(&self) -> &'static str {
        "unnamed"
    }

    #[vesk::instrument(skip(self))]
    fn kind(&self) -> &'static str {
        "plain"
    }
}

fn main() {}
