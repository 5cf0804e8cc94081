//! What the benchmark's two sides share: a loopback collector that answers 200 and counts
//! the spans it receives, and an allocator that counts allocations per thread.

use std::alloc::{GlobalAlloc, Layout, System};
use std::cell::Cell;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::Arc;

use prost::Message;
use vesk_otlp::proto::ExportTraceServiceRequest;

/// The system allocator, counting allocations of the thread that makes them.
pub struct Counting;

thread_local! {
    static ALLOCATIONS: Cell<u64> = const { Cell::new(0) };
}

// SAFETY: every method forwards to the system allocator with the caller's own arguments;
// counting touches only a thread-local cell that needs no allocation.
unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        let _ = ALLOCATIONS.try_with(|n| n.set(n.get() + 1));
        // SAFETY: forwarded as received.
        unsafe { System.alloc(layout) }
    }
    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        // SAFETY: forwarded as received.
        unsafe { System.dealloc(ptr, layout) }
    }
    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        let _ = ALLOCATIONS.try_with(|n| n.set(n.get() + 1));
        // SAFETY: forwarded as received.
        unsafe { System.realloc(ptr, layout, new_size) }
    }
}

/// Allocations made by this thread so far.
pub fn allocations() -> u64 {
    ALLOCATIONS.try_with(Cell::get).unwrap_or(0)
}

/// A collector on a loopback port that answers 200 to every request and counts spans.
pub struct Collector {
    pub url: String,
    pub spans: Arc<AtomicU64>,
    pub requests: Arc<AtomicU64>,
}

impl Collector {
    pub fn start() -> Collector {
        let server = tiny_http::Server::http("127.0.0.1:0").expect("a loopback port");
        let port = server.server_addr().to_ip().expect("an ip address").port();
        let spans = Arc::new(AtomicU64::new(0));
        let counted = spans.clone();
        let requests = Arc::new(AtomicU64::new(0));
        let answered = requests.clone();
        std::thread::spawn(move || {
            for mut request in server.incoming_requests() {
                let mut body = Vec::new();
                let _ = std::io::Read::read_to_end(request.as_reader(), &mut body);
                if let Ok(decoded) = ExportTraceServiceRequest::decode(&body[..]) {
                    let n: usize = decoded
                        .resource_spans
                        .iter()
                        .flat_map(|r| &r.scope_spans)
                        .map(|s| s.spans.len())
                        .sum();
                    counted.fetch_add(n as u64, Ordering::Relaxed);
                }
                answered.fetch_add(1, Ordering::Relaxed);
                let _ = request.respond(tiny_http::Response::empty(200));
            }
        });
        Collector { url: format!("http://127.0.0.1:{port}"), spans, requests }
    }
}
