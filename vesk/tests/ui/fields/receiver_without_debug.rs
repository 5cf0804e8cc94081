// A method of a type without `Debug` records `self`: one error, whose note names
// `skip(self)`.
pub struct Store {
    items: Vec<u32>,
}

impl Store {
    #[vesk::instrument]
    pub fn len(&self) -> usize {
        self.items.len()
    }

    #[vesk::instrument(skip(self))]
    pub fn first(&self) -> Option<u32> {
        self.items.first().copied()
    }
}

fn main() {}
