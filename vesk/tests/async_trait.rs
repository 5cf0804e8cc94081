//! Functions already rewritten for `async` methods in traits: the span covers the user's
//! future while it runs, not the creation of the box that holds it.

use std::future::Future;
use std::pin::Pin;

use async_trait::async_trait;
use vesk::testing::{block_on, capture, yield_now, RecordedValue};
use vesk::{event, Level};

#[derive(Debug)]
struct Store {
    items: Vec<u32>,
}

#[async_trait]
trait Repo {
    async fn get(&self, index: usize) -> Option<u32>;
    async fn push(&mut self, item: u32) -> usize;
    async fn into_len(self) -> usize;
    async fn check(&self, limit: u32) -> Result<u32, String>;
    async fn describe(&self) -> u32;
}

#[async_trait]
impl Repo for Store {
    #[vesk::instrument(fields(len = self.items.len()))]
    async fn get(&self, index: usize) -> Option<u32> {
        yield_now().await;
        event!(Level::INFO, "looked up");
        self.items.get(index).copied()
    }

    #[vesk::instrument(skip(self), ret)]
    async fn push(&mut self, item: u32) -> usize {
        yield_now().await;
        self.items.push(item);
        self.items.len()
    }

    #[vesk::instrument(level = "debug")]
    async fn into_len(self) -> usize {
        yield_now().await;
        self.items.len()
    }

    #[vesk::instrument(err, skip(self))]
    async fn check(&self, limit: u32) -> Result<u32, String> {
        yield_now().await;
        match self.items.iter().find(|&&x| x > limit) {
            Some(x) => Err(format!("{x} is over {limit}")),
            None => Ok(limit),
        }
    }

    #[vesk::instrument(skip_all, fields(kind = Self::KIND))]
    async fn describe(&self) -> u32 {
        yield_now().await;
        self.items.iter().sum()
    }
}

impl Store {
    const KIND: &'static str = "store";
}

#[test]
fn the_span_is_named_after_the_method_and_entered_across_awaits() {
    let captured = capture(|| {
        let store = Store { items: vec![7, 8] };
        assert_eq!(block_on(store.get(1)), Some(8));
    });
    let span = captured.span("get");
    span.assert_field("index", RecordedValue::U64(1)).assert_field("len", RecordedValue::U64(2));
    span.assert_field_debug("self", "Store { items: [7, 8] }");
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("get");
}

#[test]
fn receivers_by_mutable_reference_and_by_value() {
    let captured = capture(|| {
        let mut store = Store { items: vec![] };
        assert_eq!(block_on(store.push(3)), 1);
        assert_eq!(block_on(store.into_len()), 1);
    });
    let push = captured.span("push");
    push.assert_no_field("self").assert_field("item", RecordedValue::U64(3));
    assert_eq!(push.entered_count(), 2);
    let ret = &captured.events()[0];
    ret.assert_in_span("push").assert_field_debug("return", "1");
    let into_len = captured.span("into_len");
    assert_eq!(into_len.level, Level::DEBUG);
    assert_eq!(into_len.entered_count(), 2);
}

#[test]
fn errors_are_reported_inside_the_span_and_self_type_fields_resolve() {
    let captured = capture(|| {
        let store = Store { items: vec![1, 50] };
        assert!(block_on(store.check(10)).is_err());
        assert_eq!(block_on(store.describe()), 51);
    });
    let event = &captured.events()[0];
    event.assert_in_span("check").assert_field_display("error", "50 is over 10");
    assert_eq!(event.level, Level::ERROR);
    captured.span("describe").assert_field("kind", "store");
}

// The shapes written by hand: a boxed, pinned async block and a bare one.
#[vesk::instrument]
fn boxed(x: u32) -> Pin<Box<dyn Future<Output = u32>>> {
    // An inner attribute of the outer function stays at the top of its body.
    #![allow(clippy::let_and_return)]
    Box::pin(async move {
        yield_now().await;
        event!(Level::INFO, "inside");
        x + 1
    })
}

#[vesk::instrument(fields(doubled = x * 2))]
fn bare(x: u32) -> impl Future<Output = u32> {
    async move {
        yield_now().await;
        x
    }
}

#[test]
fn hand_written_boxed_and_bare_async_blocks() {
    let captured = capture(|| {
        let future = boxed(1);
        // Creating the future enters nothing; the span exists only once it is polled.
        assert_eq!(block_on(future), 2);
        assert_eq!(block_on(bare(4)), 4);
    });
    let span = captured.span("boxed");
    span.assert_field("x", RecordedValue::U64(1));
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("boxed");
    let bare = captured.span("bare");
    bare.assert_field("x", RecordedValue::U64(4)).assert_field("doubled", RecordedValue::U64(8));
    assert_eq!(bare.entered_count(), 2);
}

// A boxed or bare async block that ends in `;` with more statements after it keeps its `;`:
// the body still compiles and returns what it returned.
#[vesk::instrument]
#[allow(unused_must_use, clippy::let_underscore_future)]
fn future_statement_then_macro(x: u32) -> String {
    Box::pin(async move { x });
    format!("{x}")
}

#[vesk::instrument]
#[allow(unused_must_use, clippy::let_underscore_future)]
fn future_statement_then_let(x: u32) {
    async move { x };
    let _y = x;
}

#[test]
fn an_async_block_statement_followed_by_others_keeps_its_semicolon() {
    assert_eq!(future_statement_then_macro(3), "3");
    future_statement_then_let(4);
}

// The older shape: the body is an inner `async fn` taking `_self`, called inside `Box::pin`.
impl Store {
    // `Self` as a type stands for the `_self` type here; `Self::KIND` as an expression path
    // is not rewritten and would not resolve inside the inner function.
    #[vesk::instrument(fields(count = self.items.len(), kind = <Self>::KIND, size = ::core::mem::size_of::<Self>()))]
    #[allow(clippy::needless_lifetimes)]
    fn inner_fn_shape<'a>(&'a self, k: u32) -> Pin<Box<dyn Future<Output = u32> + 'a>> {
        async fn run(_self: &Store, k: u32) -> u32 {
            yield_now().await;
            event!(Level::INFO, "running");
            _self.items.len() as u32 + k
        }
        Box::pin(run(self, k))
    }
}

#[test]
fn inner_async_fn_gets_the_outer_name_and_self_fields() {
    let captured = capture(|| {
        let store = Store { items: vec![1, 2, 3] };
        assert_eq!(block_on(store.inner_fn_shape(10)), 13);
    });
    let span = captured.span("inner_fn_shape");
    span.assert_field("k", RecordedValue::U64(10))
        .assert_field("count", RecordedValue::U64(3))
        .assert_field("kind", "store")
        .assert_field("size", RecordedValue::U64(std::mem::size_of::<Store>() as u64))
        .assert_field_debug("self", "Store { items: [1, 2, 3] }");
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("inner_fn_shape");
}
