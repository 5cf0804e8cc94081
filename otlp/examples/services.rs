//! One trace across two services: a front service takes orders and asks a back service,
//! over HTTP on a loopback port, for the price of each item; the trace context travels in
//! the requests' headers (`traceparent`, `tracestate`), so that the back service's spans
//! join the front's trace, and the order's number travels as baggage (`baggage`).
//!
//! ```text
//! cargo run -p vesk-otlp --example services [-- ORDERS]
//! ```
//!
//! The front service starts the back one as a child process (this program again, with the
//! argument `back`), and ends it when it is done by closing its standard input. Both send
//! their spans to `http://localhost:4318/v1/traces`, or where `OTEL_EXPORTER_OTLP_ENDPOINT`
//! says, under the service names `front` and `back`; the other `OTEL_*` variables, such as
//! `OTEL_TRACES_SAMPLER`, reach both. In Jaeger, look for the service `front`: each order
//! is one trace, the back service's spans under the front's requests to it.

use std::error::Error;
use std::io::{BufRead, BufReader, Write as _};
use std::process::{Child, ChildStdout, Command, Stdio};
use std::time::{Duration, Instant};

/// The front service: its handler of an order calls the back service once per item.
mod front {
    use vesk::propagation::baggage::Baggage;

    /// The back service as the front reaches it.
    pub struct Back {
        pub agent: ureq::Agent,
        pub url: String,
    }

    /// An order from a customer: the front's own request handler.
    #[vesk::instrument(skip(back), fields(otel.kind = "server", total = vesk::field::Empty))]
    pub fn checkout(back: &Back, order: u32, items: &[&str]) -> u64 {
        // What every service this order reaches hears of it.
        let mut baggage = Baggage::new();
        baggage.insert("order", order.to_string()).expect("a valid key");
        let mut total = 0;
        for item in items {
            match ask_price(back, &baggage, item) {
                Ok(cents) => total += cents,
                Err(_) => vesk::warn!(item, "left out of the order"),
            }
        }
        vesk::Span::current().record("total", total);
        total
    }

    /// A request to the back service, which carries this span's context and the order's
    /// baggage in its headers.
    #[vesk::instrument(skip(back, baggage), fields(otel.kind = "client", http.status_code = vesk::field::Empty), err)]
    pub fn ask_price(back: &Back, baggage: &Baggage, item: &str) -> Result<u64, String> {
        let mut headers: Vec<(String, String)> = Vec::new();
        vesk::propagation::inject(&mut headers);
        baggage.inject(&mut headers);
        let mut request = back.agent.get(format!("{}/price?item={item}", back.url));
        for (name, value) in headers {
            request = request.header(name, value);
        }
        let mut response = request.call().map_err(|e| e.to_string())?;
        let status = response.status().as_u16();
        vesk::Span::current().record("http.status_code", status);
        let body = response.body_mut().read_to_string().map_err(|e| e.to_string())?;
        match status {
            200 => body.trim().parse().map_err(|_| format!("not a price: {body}")),
            _ => Err(format!("{status}: {body}")),
        }
    }
}

/// The back service: a small HTTP server whose handler's span continues the caller's trace.
mod back {
    use vesk::propagation::{baggage, extract};

    /// The handler of `GET /price?item=..`; its parent is the caller's span, named by the
    /// request's headers, and it records the order that the baggage names.
    #[vesk::instrument(skip(headers), parent = extract(headers), fields(otel.kind = "server", order = vesk::field::Empty), err)]
    pub fn price(headers: &[(String, String)], item: &str) -> Result<u64, String> {
        vesk::Span::current().record("order", baggage::extract(headers).get("order"));
        let cents = catalogue::lookup(item).ok_or_else(|| format!("no price for {item}"))?;
        Ok(cents)
    }

    mod catalogue {
        #[vesk::instrument(level = "debug", ret)]
        pub fn lookup(item: &str) -> Option<u64> {
            match item {
                "tea" => Some(450),
                "scone" => Some(275),
                _ => None,
            }
        }
    }
}

/// The items of every order; the mango has no price, which the back service answers with
/// an error.
const ITEMS: [&str; 3] = ["tea", "mango", "scone"];

fn main() -> Result<(), Box<dyn Error>> {
    match std::env::args().nth(1).as_deref() {
        Some("back") => run_back(),
        orders => run_front(orders.map_or(Ok(1), str::parse)?),
    }
}

/// Answers on a loopback port, which it writes as the first line of its standard output,
/// until its standard input closes.
fn run_back() -> Result<(), Box<dyn Error>> {
    let guard = vesk_otlp::builder().service_name("back").init()?;
    let server = tiny_http::Server::http("127.0.0.1:0").map_err(|e| e.to_string())?;
    let port = server.server_addr().to_ip().ok_or("no loopback port")?.port();
    println!("{port}");
    std::io::stdout().flush()?;
    let (stop, stopped) = std::sync::mpsc::channel::<()>();
    std::thread::spawn(move || {
        // Ends when the front closes the pipe, or ends itself.
        let _ = std::io::copy(&mut std::io::stdin(), &mut std::io::sink());
        let _ = stop.send(());
    });
    while stopped.try_recv().is_err() {
        let Some(request) = server.recv_timeout(Duration::from_millis(50))? else { continue };
        let headers: Vec<(String, String)> = request
            .headers()
            .iter()
            .map(|header| (header.field.as_str().to_string(), header.value.to_string()))
            .collect();
        let item = request.url().split_once("?item=").map_or("", |(_, item)| item).to_string();
        let response = match back::price(&headers, &item) {
            Ok(cents) => tiny_http::Response::from_string(cents.to_string()),
            Err(error) => tiny_http::Response::from_string(error).with_status_code(404),
        };
        let _ = request.respond(response);
    }
    let stats = guard.shutdown();
    println!("back: spans exported: {}, not delivered: {}", stats.exported, stats.undelivered());
    Ok(())
}

/// The back service's process, ended (by its pid) if it is still running when this is
/// dropped.
struct BackProcess {
    child: Child,
    stdout: BufReader<ChildStdout>,
}

impl BackProcess {
    fn start() -> Result<(BackProcess, u16), Box<dyn Error>> {
        let mut child = Command::new(std::env::current_exe()?)
            .arg("back")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .spawn()?;
        let stdout = child.stdout.take().ok_or("no standard output")?;
        let mut back = BackProcess { child, stdout: BufReader::new(stdout) };
        let mut line = String::new();
        back.stdout.read_line(&mut line)?;
        let port = line.trim().parse().map_err(|_| format!("the back service said {line:?}"))?;
        Ok((back, port))
    }

    /// Closes its standard input and waits at most `limit` for it to end, then relays what
    /// it wrote.
    fn stop(mut self, limit: Duration) -> Result<(), Box<dyn Error>> {
        drop(self.child.stdin.take());
        let until = Instant::now() + limit;
        while self.child.try_wait()?.is_none() {
            if Instant::now() >= until {
                return Err("the back service did not stop in time".into());
            }
            std::thread::sleep(Duration::from_millis(20));
        }
        for line in (&mut self.stdout).lines() {
            println!("{}", line?);
        }
        Ok(())
    }
}

impl Drop for BackProcess {
    fn drop(&mut self) {
        if self.child.try_wait().ok().flatten().is_none() {
            let _ = self.child.kill();
            let _ = self.child.wait();
        }
    }
}

fn run_front(orders: u32) -> Result<(), Box<dyn Error>> {
    let (process, port) = BackProcess::start()?;
    let guard = vesk_otlp::builder().service_name("front").init()?;
    let agent: ureq::Agent = ureq::Agent::config_builder()
        .http_status_as_error(false)
        .timeout_global(Some(Duration::from_secs(5)))
        .build()
        .into();
    let back = front::Back { agent, url: format!("http://127.0.0.1:{port}") };
    let mut total = 0;
    for order in 0..orders {
        total += front::checkout(&back, order, &ITEMS);
    }
    println!("front: {orders} orders, {total} cents in all");
    let stats = guard.shutdown();
    println!("front: spans exported: {}, not delivered: {}", stats.exported, stats.undelivered());
    // The back service sends what it has left when it stops.
    process.stop(Duration::from_secs(10))
}
