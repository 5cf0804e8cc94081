//! A small shop whose synchronous and `async` functions are instrumented with
//! `#[vesk::instrument]`; the printing subscriber writes their spans and events to
//! standard error, indented by nesting. What it prints is chosen by the filter
//! directives of `VESK_LOG`, by default `debug`.
//!
//! ```text
//! cargo run -p vesk --example quickstart
//! VESK_LOG=info cargo run -p vesk --example quickstart
//! ```

use std::future::Future;
use std::pin::{pin, Pin};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

use vesk::filter::Filter;
use vesk::print::Printer;
use vesk::{event, instrument, Level, LevelFilter};

/// The price of one item; an unknown item is an error event inside the span.
#[instrument(level = "debug", err, ret)]
fn price(item: &str) -> Result<u32, String> {
    match item {
        "tea" => Ok(4),
        "scone" => Ok(3),
        _ => Err(format!("no price for {item}")),
    }
}

/// The total of a basket; `total` is declared empty and recorded at the end.
#[instrument(fields(total = vesk::field::Empty))]
fn checkout(user: &str, items: &[&str]) -> u32 {
    let total = items.iter().filter_map(|item| price(item).ok()).sum();
    vesk::Span::current().record("total", total);
    total
}

/// Waits for the warehouse: the span is entered again for every poll.
#[instrument(ret)]
async fn stock(item: &'static str) -> u32 {
    event!(Level::DEBUG, "asking the warehouse");
    YieldOnce(false).await; // the warehouse answers later
    item.len() as u32 * 10
}

/// Stocks every item, one after the other, inside its own span.
#[instrument(skip(items), fields(count = items.len()))]
async fn restock(items: &'static [&'static str]) -> u32 {
    let mut total = 0;
    for item in items {
        total += stock(item).await;
    }
    total
}

fn main() {
    let filter = Filter::from_env_or("debug").unwrap_or_else(|error| {
        eprintln!("{error}; printing at `debug` instead");
        Filter::new(LevelFilter::DEBUG)
    });
    let printer = Printer::new().with_filter(filter);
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
