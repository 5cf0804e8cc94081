//! Functions whose body hands back a boxed future, as `async-trait` writes them: the span
//! covers the user's future, not the creation of the box.

use std::future::Future;
use std::pin::Pin;

use async_trait::async_trait;
use vesk::testing::{self, block_on, yield_now, Value};
use vesk::{instrument, Level};

#[async_trait]
trait Store {
    async fn get(&self, key: u32) -> Option<String>;
    async fn put(&mut self, key: u32, value: String) -> Result<(), String>;
    async fn into_len(self) -> usize;
}

#[derive(Debug, Default)]
struct Memory {
    items: Vec<(u32, String)>,
}

#[async_trait]
impl Store for Memory {
    #[instrument(fields(len = self.items.len(), kind = std::any::type_name::<Self>()), ret)]
    async fn get(&self, key: u32) -> Option<String> {
        yield_now().await;
        vesk::event!(Level::INFO, "looked up");
        self.items.iter().find(|(k, _)| *k == key).map(|(_, v)| v.clone())
    }

    #[instrument(skip(self), err)]
    async fn put(&mut self, key: u32, value: String) -> Result<(), String> {
        yield_now().await;
        if key == 0 {
            return Err("key 0 is reserved".into());
        }
        self.items.push((key, value));
        Ok(())
    }

    #[instrument]
    async fn into_len(self) -> usize {
        yield_now().await;
        self.items.len()
    }
}

#[test]
fn async_trait_methods_are_instrumented_around_the_user_future() {
    let captured = testing::capture(|| {
        let mut store = Memory::default();
        block_on(store.put(1, "one".into())).unwrap();
        assert!(block_on(store.put(0, "zero".into())).is_err());
        assert_eq!(block_on(store.get(1)).as_deref(), Some("one"));
        assert_eq!(block_on(store.into_len()), 1);
    });

    let puts = captured.spans_named("put");
    assert_eq!(puts.len(), 2);
    puts[0].assert_field("key", Value::U64(1)).assert_field("value", "one").assert_no_field("self");
    // Entered once per poll of the user's future: it yields once.
    assert_eq!(puts[0].entered_count(), 2, "{:?}", captured.timeline());
    puts[1].events()[0].assert_field_display("error", "key 0 is reserved");

    let get = captured.span("get");
    get.assert_field("key", Value::U64(1))
        .assert_field("len", Value::U64(1))
        .assert_field("kind", std::any::type_name::<Memory>())
        .assert_field_debug("self", "Memory { items: [(1, \"one\")] }");
    let events = get.events();
    assert_eq!(events[0].message(), Some("looked up"));
    events[1].assert_field_debug("return", "Some(\"one\")");
    assert_eq!(get.entered_count(), 2);

    captured.span("into_len").assert_field_debug("self", "Memory { items: [(1, \"one\")] }");
}

#[instrument]
#[allow(clippy::manual_async_fn)]
fn boxed_by_hand(x: u32) -> Pin<Box<dyn Future<Output = u32> + Send>> {
    Box::pin(async move {
        yield_now().await;
        x + 1
    })
}

#[instrument(ret)]
#[allow(clippy::manual_async_fn)]
fn bare_block(x: u32) -> impl Future<Output = u32> {
    async move {
        yield_now().await;
        x * 3
    }
}

#[test]
fn hand_written_boxed_and_bare_async_blocks() {
    let captured = testing::capture(|| {
        let future = boxed_by_hand(1);
        // Creating the future enters nothing: the span belongs to the future.
        assert_eq!(block_on(future), 2);
        assert_eq!(block_on(bare_block(2)), 6);
    });
    let span = captured.span("boxed_by_hand");
    span.assert_field("x", Value::U64(1));
    assert_eq!(span.entered_count(), 2);
    let span = captured.span("bare_block");
    assert_eq!(span.entered_count(), 2);
    span.events()[0].assert_field_debug("return", "6");
}
