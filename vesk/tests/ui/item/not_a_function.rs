// An item that is not a function is an error, and the item disappears.
#[vesk::instrument]
struct NotAFunction;

trait T {
    #[vesk::instrument]
    fn declared_only(&self);
}

fn main() {}
