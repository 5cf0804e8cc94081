//! `#[instrument(crate = path)]` through a renamed dependency and through a facade: the
//! generated code names the library through the path, in every shape of expansion.
#![deny(warnings)]

use std::future::Future;
use std::pin::Pin;

use vesk_facade_crate::traced;

/// Every event and field kind, through the renamed dependency.
#[diag::instrument(crate = diag, level = "debug", err, ret, fields(extra = n * 2, later))]
pub fn checked(n: u32, items: Vec<u8>) -> Result<u32, String> {
    diag::Span::current().record("later", "filled");
    if items.is_empty() {
        return Err("no items".into());
    }
    Ok(n + items.len() as u32)
}

/// An `async fn`, with a parent and causes.
#[diag::instrument(crate = ::diag, err(level = "warn"), parent = None, follows_from = causes, skip(causes))]
pub async fn fetch(id: u64, causes: Vec<Option<diag::Id>>) -> Result<u64, String> {
    Ok(id)
}

/// The async-trait shape, through the facade's path.
#[derive(Debug)]
pub struct Store;

impl Store {
    #[vesk_facade_crate::vesk::instrument(crate = vesk_facade_crate::vesk)]
    pub fn get(&self, key: u8) -> Pin<Box<dyn Future<Output = u8> + Send + '_>> {
        Box::pin(async move { key + 1 })
    }
}

/// A block through the renamed dependency: the block knows a function's own attribute and
/// the marker by that name too.
#[derive(Debug)]
pub struct Counter;

#[diag::instrument(crate = diag, level = "debug")]
impl Counter {
    pub fn next(&self, n: u32) -> u32 {
        n + 1
    }
    #[diag::instrument(crate = diag, ret)]
    pub fn twice(&self, n: u32) -> u32 {
        n * 2
    }
    #[diag::skip_instrument]
    pub fn quiet(&self) {}
}

traced! {
    /// Through the facade's own macro, which passes `$crate::vesk`.
    pub fn doubled(x: i64) -> i64 {
        x * 2
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use diag::testing::{self, block_on, RecordedValue};
    use diag::Level;

    #[test]
    fn the_library_is_found_through_the_given_path() {
        let captured = testing::capture(|| {
            assert_eq!(checked(1, vec![7]), Ok(2));
            assert!(checked(1, vec![]).is_err());
            let cause = diag::span!(Level::INFO, "cause");
            assert_eq!(block_on(fetch(3, vec![cause.id()])), Ok(3));
            assert_eq!(block_on(Store.get(4)), 5);
            assert_eq!(doubled(21), 42);
            assert_eq!(Counter.next(1), 2);
            assert_eq!(Counter.twice(2), 4);
            Counter.quiet();
        });

        let checked = captured.spans_named("checked");
        assert_eq!(checked[0].level, Level::DEBUG);
        checked[0]
            .assert_field("n", RecordedValue::U64(1))
            .assert_field_debug("items", "[7]")
            .assert_field("extra", RecordedValue::U64(2))
            .assert_field("later", "filled");
        checked[0].events()[0].assert_field_debug("return", "2");
        checked[1].events()[0].assert_field_display("error", "no items");

        let fetch = captured.span("fetch");
        fetch
            .assert_root()
            .assert_follows_from(&["cause"])
            .assert_field("id", RecordedValue::U64(3));
        assert_eq!(fetch.entered_count(), 1);

        captured.span("get").assert_field("key", RecordedValue::U64(4));
        captured.span("doubled").events()[0].assert_field_debug("return", "42");
        assert_eq!(captured.span("next").level, Level::DEBUG);
        let twice = captured.span("twice");
        assert_eq!(twice.level, Level::INFO);
        assert_eq!(twice.function, Some("Counter::twice"));
        assert!(captured.spans_named("quiet").is_empty());
    }
}
