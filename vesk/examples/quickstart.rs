//! A small shop that instruments its synchronous and `async` functions, and
//! prints their spans and events to standard error.
//!
//! ```text
//! cargo run -p vesk --example quickstart
//! ```
//!
//! Each instrumented function opens its span first thing; the comment above it
//! shows the `#[vesk::instrument]` attribute that writes the same span for you.

use std::future::Future;
use std::pin::{pin, Pin};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

use vesk::print::Printer;
use vesk::{event, span, Instrument, Level, LevelFilter};

// #[vesk::instrument(level = "debug", err, ret)]
fn price(item: &str) -> Result<u32, String> {
    let span = span!(target: module_path!(), Level::DEBUG, "price", item = item);
    let _entered = span.enter();

    let result = match item {
        "tea" => Ok(4),
        "scone" => Ok(3),
        _ => Err(format!("no price for {item}")),
    };

    match &result {
        Ok(x) => event!(target: module_path!(), Level::DEBUG, return = ?x),
        Err(e) => event!(target: module_path!(), Level::ERROR, error = %e),
    }
    result
}

// #[vesk::instrument(fields(total = vesk::field::Empty))]
fn checkout(user: &str, items: &[&str]) -> u32 {
    let span = span!(target: module_path!(), Level::INFO, "checkout",
        user = user, items = vesk::field::debug(&items), total = vesk::field::Empty);
    let _entered = span.enter();

    let total = items.iter().filter_map(|item| price(item).ok()).sum();
    span.record("total", total);
    total
}

// #[vesk::instrument(ret)]
async fn stock(item: &'static str) -> u32 {
    let span = span!(target: module_path!(), Level::INFO, "stock", item = item);
    let body = async move {
        event!(Level::DEBUG, "asking the warehouse");
        YieldOnce(false).await; // the warehouse answers later
        let x = item.len() as u32 * 10;
        event!(target: module_path!(), Level::INFO, return = ?x);
        x
    };
    body.instrument(span).await
}

// #[vesk::instrument]
async fn restock(items: &'static [&'static str]) -> u32 {
    let span = span!(target: module_path!(), Level::INFO, "restock", count = items.len());
    async move {
        let mut total = 0;
        for item in items {
            total += stock(item).await;
        }
        total
    }
    .instrument(span)
    .await
}

fn main() {
    let printer = Printer::new().with_max_level(LevelFilter::DEBUG);
    vesk::dispatch::set_global_default(printer).expect("no subscriber was set before");

    let total = checkout("ada", &["tea", "scone", "mango"]);
    event!(Level::INFO, total, "checkout done");

    let restocked = block_on(restock(&["tea", "scone"]));
    event!(Level::INFO, restocked, "restock done");
}

/// A future that is pending once, like a real operation waiting for I/O.
struct YieldOnce(bool);

impl Future for YieldOnce {
    type Output = ();
    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.0 {
            Poll::Ready(())
        } else {
            self.0 = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

/// The smallest executor: polls one future on this thread until it is done.
fn block_on<F: Future>(future: F) -> F::Output {
    struct Unpark(std::thread::Thread);
    impl Wake for Unpark {
        fn wake(self: Arc<Self>) {
            self.0.unpark();
        }
    }
    let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
    let mut cx = Context::from_waker(&waker);
    let mut future = pin!(future);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(output) => return output,
            Poll::Pending => std::thread::park(),
        }
    }
}
