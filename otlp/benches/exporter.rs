//! What the exporter costs the program, in one run:
//!
//! - per span on the instrumented thread: making a span with four fields, entering,
//!   leaving and closing it, and queueing it, while the sender ships batches in the
//!   background to a collector on a loopback port; the same through `#[instrument]`;
//!   the disabled span (no subscriber wants it) for scale; a span of a trace the sampler
//!   left out (`always_off`), beside a span below the exporter's level, both with the
//!   exporter installed as the global default (in a child process);
//! - throughput from 4 threads sharing the exporter, beside the same threads with a
//!   subscriber that does nothing (what the runtime itself costs them), held as the
//!   global default (in a child process: there is one global per process) and as a
//!   scoped one;
//! - memory held with the queue full (the backend unreachable).
//!
//! ```text
//! cargo bench -p vesk-otlp
//! ```

use std::alloc::{GlobalAlloc, Layout, System};
use std::cell::Cell;
use std::hint::black_box;
use std::io::Read;
use std::sync::atomic::{AtomicBool, AtomicIsize, Ordering};
use std::sync::Arc;
use std::time::{Duration, Instant};

use vesk::field::ValueSet;
use vesk::subscriber::{Attributes, Event};
use vesk::{span, Dispatch, Id, Level, Subscriber};

/// The system allocator, counting each thread's allocations, and the bytes in use while
/// [`COUNT_BYTES`] is set. Shared counters would make threads that allocate at the same
/// time slow each other down and so distort the throughput measured.
struct Counting;

thread_local! {
    static ALLOCATIONS: Cell<usize> = const { Cell::new(0) };
}
static COUNT_BYTES: AtomicBool = AtomicBool::new(false);
static IN_USE: AtomicIsize = AtomicIsize::new(0);

fn count(bytes: isize) {
    let _ = ALLOCATIONS.try_with(|n| n.set(n.get() + 1));
    if COUNT_BYTES.load(Ordering::Relaxed) {
        IN_USE.fetch_add(bytes, Ordering::Relaxed);
    }
}

// SAFETY: every method forwards to the system allocator with the caller's own arguments,
// so the caller's guarantees carry over unchanged; counting touches only a thread-local
// cell and atomics.
unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        count(layout.size() as isize);
        // SAFETY: forwarded as received.
        unsafe { System.alloc(layout) }
    }
    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        if COUNT_BYTES.load(Ordering::Relaxed) {
            IN_USE.fetch_sub(layout.size() as isize, Ordering::Relaxed);
        }
        // SAFETY: forwarded as received.
        unsafe { System.dealloc(ptr, layout) }
    }
    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        count(new_size as isize - layout.size() as isize);
        // SAFETY: forwarded as received.
        unsafe { System.realloc(ptr, layout, new_size) }
    }
}

#[global_allocator]
static GLOBAL: Counting = Counting;

/// A collector on a loopback port that reads each request and answers 200.
fn sink() -> (String, Arc<AtomicBool>) {
    let server = tiny_http::Server::http("127.0.0.1:0").expect("a loopback port");
    let url = format!("http://127.0.0.1:{}", server.server_addr().to_ip().unwrap().port());
    let stop = Arc::new(AtomicBool::new(false));
    let stopped = stop.clone();
    std::thread::spawn(move || {
        while !stopped.load(Ordering::Relaxed) {
            if let Ok(Some(mut request)) = server.recv_timeout(Duration::from_millis(50)) {
                let _ =
                    std::io::copy(&mut request.as_reader().take(u64::MAX), &mut std::io::sink());
                let _ = request.respond(tiny_http::Response::empty(200));
            }
        }
    });
    (url, stop)
}

/// The span the benchmark makes: four fields, entered and left, then closed.
#[inline(never)]
fn one_span(i: u64) {
    let span = span!(Level::INFO, "request", id = i, path = "/checkout", ok = true, ratio = 0.5);
    let entered = span.enter();
    black_box(&entered);
    drop(entered);
}

/// The same below the exporter's level (`INFO` in the child that measures sampling).
#[inline(never)]
fn one_debug_span(i: u64) {
    let span = span!(Level::DEBUG, "request", id = i, path = "/checkout", ok = true, ratio = 0.5);
    let entered = span.enter();
    black_box(&entered);
    drop(entered);
}

#[vesk::instrument]
fn instrumented(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box(id)
        + black_box(path.len() as u64)
        + u64::from(black_box(ok))
        + black_box(ratio) as u64
}

/// Keeps nothing: what the runtime costs without any exporter.
struct Nothing;

impl Subscriber for Nothing {
    fn new_span(&self, _: &Attributes<'_>) -> Id {
        Id::from_u64(1)
    }
    fn record(&self, _: &Id, _: &ValueSet<'_>) {}
    fn record_follows_from(&self, _: &Id, _: &Id) {}
    fn event(&self, _: &Event<'_>) {}
    fn enter(&self, _: &Id) {}
    fn exit(&self, _: &Id) {}
}

/// Seconds for each of four threads to make `n` spans, side by side.
fn four_threads(n: u64, dispatch: Option<&Dispatch>) -> f64 {
    let started = Instant::now();
    std::thread::scope(|scope| {
        for _ in 0..4 {
            scope.spawn(|| {
                let run = || (0..n).for_each(one_span);
                match dispatch {
                    Some(dispatch) => vesk::dispatch::with_default(dispatch.clone(), run),
                    None => run(),
                }
            });
        }
    });
    started.elapsed().as_secs_f64()
}

/// Nanoseconds per call of `f`, the best of five rounds of `n` calls.
fn ns_per_call(n: u64, mut f: impl FnMut(u64)) -> f64 {
    (0..5)
        .map(|_| {
            let started = Instant::now();
            for i in 0..n {
                f(i);
            }
            started.elapsed().as_nanos() as f64 / n as f64
        })
        .fold(f64::INFINITY, f64::min)
}

/// Names what a child process measures with a global subscriber (there is one global per
/// process): `nothing` or `sampling`.
const CHILD: &str = "VESK_OTLP_BENCH_CHILD";

const N: u64 = 200_000;

/// In the child: nanoseconds per span with the global subscriber keeping nothing, for
/// one thread and for each of four threads side by side.
fn nothing_global() {
    vesk::dispatch::set_global_default(Dispatch::new(Nothing)).expect("the only global");
    let one = ns_per_call(N, one_span);
    let four = four_threads(N, None) * 1e9 / N as f64;
    println!("{one} {four}");
}

/// In the child: nanoseconds per span with the exporter as the global default, sampling
/// nothing: a span of an unsampled trace, the same through `#[instrument]`, and a span
/// below the exporter's level (`INFO`).
fn sampling_global() {
    let exporter = vesk_otlp::builder()
        .endpoint("http://127.0.0.1:9")
        .max_level(Level::INFO)
        .sampler(vesk::store::Sampler::always_off())
        .build()
        .expect("an exporter");
    let handle = exporter.handle();
    vesk::dispatch::set_global_default(exporter).expect("the only global subscriber");
    let unsampled = ns_per_call(N, one_span);
    let call = ns_per_call(N, |i| {
        black_box(instrumented(i, "/checkout", true, 0.5));
    });
    let below_level = ns_per_call(N, one_debug_span);
    assert_eq!(handle.shutdown(), vesk_otlp::Stats::default(), "nothing was sampled");
    println!("{unsampled} {call} {below_level}");
}

/// Runs this benchmark as a child that measures `what`, and reads the figures it prints.
fn in_child(what: &str) -> Vec<f64> {
    let child = std::process::Command::new(std::env::current_exe().expect("the bench's path"))
        .env(CHILD, what)
        .output()
        .expect("the child that measures a global subscriber");
    assert!(child.status.success(), "the child failed: {child:?}");
    let measured = String::from_utf8_lossy(&child.stdout);
    measured.split_whitespace().map(|n| n.parse().unwrap()).collect()
}

fn main() {
    match std::env::var(CHILD).as_deref() {
        Ok("nothing") => return nothing_global(),
        Ok("sampling") => return sampling_global(),
        _ => {}
    }
    let [nothing_one, nothing_global] = in_child("nothing")[..] else { panic!("two figures") };
    let [unsampled, unsampled_call, below_level] = in_child("sampling")[..] else {
        panic!("three figures")
    };

    let disabled = ns_per_call(N, one_span);
    // One subscriber shared by the four threads, each holding it as its scoped default.
    let nothing_scoped = four_threads(N, Some(&Dispatch::new(Nothing))) * 1e9 / N as f64;

    let (url, stop) = sink();
    let exporter =
        vesk_otlp::builder().service_name("bench").endpoint(&url).build().expect("an exporter");
    let handle = exporter.handle();
    vesk::dispatch::set_global_default(exporter).expect("the only global subscriber");

    let allocations = ALLOCATIONS.with(Cell::get);
    let per_span = ns_per_call(N, one_span);
    let allocations = (ALLOCATIONS.with(Cell::get) - allocations) as f64 / (5 * N) as f64;
    let per_call = ns_per_call(N, |i| {
        black_box(instrumented(i, "/checkout", true, 0.5));
    });
    handle.force_flush();
    let stats = handle.stats();
    println!("per span on the instrumented thread (4 fields, enter, exit, close, queue):");
    println!("  span!                 {per_span:7.0} ns  ({allocations:.1} allocations)");
    println!("  #[instrument] call    {per_call:7.0} ns");
    println!(
        "  disabled span!        {disabled:7.1} ns  (exporter / disabled: {:.0}x)",
        per_span / disabled
    );
    println!("with the exporter as the global default, sampling nothing (always_off):");
    println!(
        "  unsampled span!       {unsampled:7.1} ns  (unsampled / below the level: {:.1}x)",
        unsampled / below_level
    );
    println!("  unsampled #[instrument] call {unsampled_call:.1} ns");
    println!("  span! below the exporter's level {below_level:.1} ns");
    println!("  sent {} spans, dropped {} with the queue full", stats.exported, stats.dropped);

    // Four threads share the exporter; the queue and its sender are shared too.
    let before = handle.stats();
    let elapsed = four_threads(N, None);
    handle.force_flush();
    let after = handle.stats();
    let per_thread = elapsed * 1e9 / N as f64;
    println!("4 threads, {N} spans each:");
    println!(
        "  {:.2} million spans/s, {per_thread:.0} ns per span per thread ({:.1}x one thread alone)",
        4.0 * N as f64 / elapsed / 1e6,
        per_thread / per_span,
    );
    println!(
        "  the runtime alone (a subscriber that keeps nothing): {nothing_global:.0} ns per span per thread \
         as the global default ({nothing_one:.0} ns one thread alone), {nothing_scoped:.0} ns as a scoped one"
    );
    let sent = after.exported - before.exported;
    println!(
        "  sent {sent} ({:.0} thousand spans/s), dropped {} with the queue full",
        sent as f64 / elapsed / 1e3,
        after.dropped - before.dropped
    );
    stop.store(true, Ordering::Relaxed);

    // Memory with the queue full: an exporter whose backend does not exist keeps its
    // queue full; its spans are made on a thread of their own with it as the default.
    let closed = std::net::TcpListener::bind("127.0.0.1:0").unwrap();
    let nowhere = format!("http://127.0.0.1:{}", closed.local_addr().unwrap().port());
    drop(closed);
    std::thread::spawn(move || {
        let queue = 2048;
        COUNT_BYTES.store(true, Ordering::Relaxed);
        let base = IN_USE.load(Ordering::Relaxed);
        let exporter = vesk_otlp::builder()
            .endpoint(nowhere)
            .queue_size(queue)
            .shutdown_timeout(Duration::from_millis(100))
            .on_error(|_| {})
            .build()
            .unwrap();
        let handle = exporter.handle();
        let _default = vesk::dispatch::set_default(exporter);
        for i in 0..20_000 {
            one_span(i);
        }
        let full = IN_USE.load(Ordering::Relaxed) - base;
        COUNT_BYTES.store(false, Ordering::Relaxed);
        let stats = handle.stats();
        println!("memory with the queue full (queue of {queue}, the backend unreachable):");
        println!(
            "  {:.0} KiB for {} spans held (queued or being retried), {:.0} bytes each; {} dropped",
            full as f64 / 1024.0,
            stats.pending,
            full as f64 / stats.pending as f64,
            stats.dropped
        );
        handle.shutdown();
    })
    .join()
    .unwrap();
}
