//! Functions at every depth.
pub fn top(a: u8) -> u8 {
    fn nested() {}
    a
}
mod m {
    impl S {
        pub fn method(&self) {}
    }
    trait T {
        fn provided(&self) {}
        fn required(&self);
    }
}
