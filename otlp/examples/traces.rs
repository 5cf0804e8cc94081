//! Sends one trace of a small shop to an OTLP endpoint, and prints it as well.
//!
//! A request comes in at the gateway; the orders service reserves stock (one item is out
//! of stock: an error), charges the card (`async`, with its return value) and hands the
//! receipt to the mail thread, whose span belongs to the request and follows from the
//! order.
//!
//! ```text
//! cargo run -p vesk-otlp --example traces
//! ```
//!
//! Spans go to `http://localhost:4318/v1/traces`, or where `OTEL_EXPORTER_OTLP_ENDPOINT`
//! says; in Jaeger, look for the service `shop`.

use vesk::fanout::Fanout;
use vesk::print::Printer;
use vesk::{Level, LevelFilter, Span};

mod gateway {
    use super::*;

    /// The request's root span; its status code is recorded once it is known.
    #[vesk::instrument(fields(http.method = "POST", http.route = route, http.status_code = vesk::field::Empty))]
    pub fn handle(route: &str, user: &str, express: bool) -> u16 {
        let cart = [("tea", 2), ("mango", 1), ("scone", 3)];
        let request = Span::current();
        let status = match vesk::testing::block_on(orders::place(user, &cart, express, &request)) {
            Ok(_) => 200,
            Err(_) => 402,
        };
        request.record("http.status_code", status);
        status
    }
}

mod orders {
    use super::*;

    #[vesk::instrument(skip(cart, request), fields(items = cart.len()), ret, err)]
    pub async fn place(
        user: &str,
        cart: &[(&str, u32)],
        express: bool,
        request: &Span,
    ) -> Result<u64, String> {
        let mut cents = 0;
        for &(sku, quantity) in cart {
            match inventory::reserve(sku, quantity) {
                Ok(price) => cents += price * u64::from(quantity),
                Err(_) => vesk::warn!(sku, "left out of the order"),
            }
            // Waiting for the next service gives up the thread, as real I/O would.
            vesk::testing::yield_now().await;
        }
        if express {
            cents += 500;
        }
        let receipt = payments::charge("4242", cents as f64 / 100.0).await?;

        // The receipt is sent on the mail thread: as part of the request, because of this order.
        let order = Span::current().id();
        let request = request.clone();
        std::thread::spawn(move || mail::send_receipt(&receipt, request, order))
            .join()
            .map_err(|_| "the mail thread failed".to_string())?;
        Ok(cents)
    }
}

mod inventory {
    use std::fmt;

    #[derive(Debug)]
    pub struct OutOfStock(pub String);

    impl fmt::Display for OutOfStock {
        fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
            write!(f, "{} is out of stock", self.0)
        }
    }

    /// Reserves stock and returns the unit price in cents.
    #[vesk::instrument(err)]
    pub fn reserve(sku: &str, quantity: u32) -> Result<u64, OutOfStock> {
        vesk::debug!(warehouse = "north", "checking stock");
        match sku {
            "tea" => Ok(450),
            "scone" => Ok(275),
            _ => Err(OutOfStock(sku.to_string())),
        }
    }
}

mod payments {
    #[vesk::instrument(skip(card), fields(amount = amount, currency = "EUR"), ret, err)]
    pub async fn charge(card: &str, amount: f64) -> Result<String, String> {
        vesk::testing::yield_now().await;
        vesk::info!(provider = "fakepay", card_ending = card, approved = true, "card accepted");
        Ok(format!("R-{}", (amount * 100.0) as u64))
    }
}

mod mail {
    use super::*;

    #[vesk::instrument(skip(request, order), parent = &request, follows_from = [order])]
    pub fn send_receipt(receipt: &str, request: Span, order: Option<vesk::Id>) {
        let body = render(receipt);
        vesk::event!(Level::INFO, bytes = body.len(), "receipt sent");
    }

    #[vesk::instrument(level = "debug", ret)]
    fn render(receipt: &str) -> String {
        format!("Thank you! Your receipt: {receipt}")
    }
}

fn main() -> Result<(), Box<dyn std::error::Error>> {
    let exporter = vesk_otlp::builder().service_name("shop").build()?;
    let guard = exporter.guard();
    let printer = Printer::new().with_max_level(LevelFilter::INFO);
    vesk::dispatch::set_global_default(Fanout::new(exporter).and(printer))?;

    let status = gateway::handle("/checkout", "ada", true);
    println!("request answered with {status}");

    let stats = guard.shutdown();
    println!("spans exported: {}, not delivered: {}", stats.exported, stats.undelivered());
    Ok(())
}
