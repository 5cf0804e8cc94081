//! Cost per call of spans and events, relative to an empty function call and to a
//! plain `writeln!`, in one run:
//!
//! - a disabled `span!` with fields: with no subscriber, held back by the level
//!   (the global maximum that follows the filter's most verbose directive), and
//!   turned off by a filter directive for its target (the cached decision); none
//!   of them may allocate, which a counting allocator checks;
//! - the guard that generated code puts before a synchronous body, disabled;
//! - an enabled event through the printer into a sink (a writer that keeps no
//!   byte), against a plain `writeln!` of the same text into the same sink;
//! - with the feature `json`, the same event as a JSON line into the sink;
//! - an enabled span with fields, entered and exited, with the capturing
//!   subscriber and with the printer.
//!
//! ```text
//! cargo bench -p vesk --features json,log
//! ```

use std::alloc::{GlobalAlloc, Layout, System};
use std::hint::black_box;
use std::io::Write;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::time::Instant;

use vesk::filter::Filter;
use vesk::print::Printer;
use vesk::testing::Capture;
use vesk::{event, span, Level};

/// The system allocator, counting allocations.
struct Counting;

static ALLOCATIONS: AtomicUsize = AtomicUsize::new(0);

// SAFETY: every method forwards to the system allocator with the caller's own
// arguments, so the caller's guarantees carry over unchanged; counting touches
// only an atomic.
unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        ALLOCATIONS.fetch_add(1, Ordering::Relaxed);
        // SAFETY: forwarded as received.
        unsafe { System.alloc(layout) }
    }
    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        // SAFETY: forwarded as received.
        unsafe { System.dealloc(ptr, layout) }
    }
    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        ALLOCATIONS.fetch_add(1, Ordering::Relaxed);
        // SAFETY: forwarded as received.
        unsafe { System.realloc(ptr, layout, new_size) }
    }
}

#[global_allocator]
static GLOBAL: Counting = Counting;

#[derive(Debug)]
struct Request {
    id: u64,
    path: &'static str,
}

#[inline(never)]
fn empty(id: u64, name: &str, request: &Request) -> u64 {
    black_box(id) + black_box(name.len() as u64) + black_box(request.id)
}

/// A span of `level` and `target` with four fields, entered.
macro_rules! span_fn {
    ($fn:ident, $target:literal, $level:expr) => {
        #[inline(never)]
        fn $fn(id: u64, name: &str, request: &Request) -> u64 {
            let span = span!(target: $target, $level, "handle",
                id = id, name = name, request = ?request, path = %request.path);
            let _entered = span.enter();
            black_box(id) + black_box(name.len() as u64) + black_box(request.id)
        }
    };
}

span_fn!(info_span, "runtime", Level::INFO);
span_fn!(debug_span, "runtime", Level::DEBUG);
span_fn!(quiet_span, "runtime::quiet", Level::INFO);

/// The preamble that `#[vesk::instrument]` writes before a synchronous body.
#[inline(never)]
fn with_generated_guard(id: u64, name: &str, request: &Request) -> u64 {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if vesk::level_enabled!(vesk::Level::INFO)
        || vesk::if_log_enabled!(vesk::Level::INFO, { true } else { false })
    {
        __vesk_attr_span = span!(target: module_path!(), vesk::Level::INFO, "handle",
            id = id, name = name, request = vesk::field::debug(&request),);
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    black_box(id) + black_box(name.len() as u64) + black_box(request.id)
}

#[inline(never)]
fn an_event(id: u64, name: &str, request: &Request) -> u64 {
    event!(target: "runtime", Level::INFO, id = id, name = name, "request {}", request.path);
    id
}

/// A writer that takes every byte and keeps none. (`std::io::sink()` skips the
/// formatting of `writeln!` altogether, which would make the comparison moot.)
struct Discard;

impl Write for Discard {
    fn write(&mut self, bytes: &[u8]) -> std::io::Result<usize> {
        Ok(black_box(bytes).len())
    }
    fn flush(&mut self) -> std::io::Result<()> {
        Ok(())
    }
}

/// The line the printer writes for `an_event`, written with `writeln!` alone.
#[inline(never)]
fn plain_writeln(out: &mut dyn Write, id: u64, name: &str, request: &Request) -> u64 {
    let _ = writeln!(
        out,
        "{:>5} runtime: request {} id={} name={:?}",
        Level::INFO,
        request.path,
        id,
        name
    );
    id
}

/// Nanoseconds per call of `f`: the best of several rounds of `iterations` calls.
fn time(iterations: u64, mut f: impl FnMut(u64) -> u64) -> f64 {
    let mut best = f64::INFINITY;
    for _ in 0..5 {
        let start = Instant::now();
        let mut sum = 0u64;
        for i in 0..iterations {
            sum = sum.wrapping_add(f(i));
        }
        black_box(sum);
        best = best.min(start.elapsed().as_nanos() as f64 / iterations as f64);
    }
    best
}

/// Runs `f` and returns how many allocations it made.
fn allocations(f: impl FnOnce()) -> usize {
    let before = ALLOCATIONS.load(Ordering::Relaxed);
    f();
    ALLOCATIONS.load(Ordering::Relaxed) - before
}

fn report(label: &str, nanos: f64, against: (&str, f64), allocs: Option<usize>) {
    let allocs = match allocs {
        Some(n) => format!("{n} allocations"),
        None => String::from("-"),
    };
    let (name, baseline) = against;
    println!("{label:<58} {nanos:>9.2} ns/call {:>8.2}x {name:<18} {allocs}", nanos / baseline);
}

fn main() {
    let request = Request { id: 7, path: "/index" };
    let name = "ada";
    const FAST: u64 = 20_000_000;
    const SLOW: u64 = 200_000;
    let mut failed = false;
    let mut disabled = |label: &str, f: fn(u64, &str, &Request) -> u64| {
        let nanos = time(FAST, |i| f(i, name, &request));
        let n = allocations(|| {
            for i in 0..10_000 {
                black_box(f(i, name, &request));
            }
        });
        if n != 0 {
            eprintln!("FAIL: {label} allocated {n} times");
            failed = true;
        }
        (nanos, n)
    };

    let baseline = time(FAST, |i| empty(i, name, &request));
    let empty_call = ("empty call", baseline);
    report("empty function call", baseline, empty_call, None);

    // No subscriber at all.
    let (nanos, n) = disabled("no subscriber", info_span);
    report("disabled span!, 4 fields, no subscriber", nanos, empty_call, Some(n));
    let (nanos, n) = disabled("generated guard", with_generated_guard);
    report("disabled generated guard, no subscriber", nanos, empty_call, Some(n));

    // The printer as the global subscriber, writing nowhere, with a filter whose
    // most verbose directive is `info` and that turns `runtime::quiet` off.
    let filter: Filter = "info,runtime::quiet=off".parse().expect("valid directives");
    let printer = Printer::new().with_filter(filter).with_writer(Discard);
    vesk::dispatch::set_global_default(printer).expect("first global default");
    let (by_level, n) = disabled("disabled by level", debug_span);
    report("disabled span!, 4 fields, by level (DEBUG under info)", by_level, empty_call, Some(n));
    let (nanos, n) = disabled("disabled by directive", quiet_span);
    report(
        "disabled span!, 4 fields, by directive (quiet=off)",
        nanos,
        ("by level", by_level),
        Some(n),
    );

    // An enabled event into a sink, against the same line written plainly.
    let mut discard = Discard;
    let plain = time(SLOW * 10, |i| plain_writeln(&mut discard, i, name, &request));
    report("plain writeln! of the printer's line into a sink", plain, empty_call, None);
    let nanos = time(SLOW * 10, |i| an_event(i, name, &request));
    report("enabled event, printer into a sink", nanos, ("plain writeln!", plain), None);
    #[cfg(feature = "json")]
    {
        let lines = vesk::json::JsonLines::new().with_writer(Discard);
        let nanos = vesk::dispatch::with_default(lines, || {
            time(SLOW * 10, |i| an_event(i, name, &request))
        });
        report(
            "enabled event, JSON line into a sink (scoped)",
            nanos,
            ("plain writeln!", plain),
            None,
        );
    }

    // Enabled spans: the capturing subscriber as the thread's default (a fresh
    // capture per round keeps its history from growing without bound), then the
    // global printer.
    let mut best = f64::INFINITY;
    for _ in 0..5 {
        let capture = Capture::new();
        let _scope = capture.set_default();
        let start = Instant::now();
        for i in 0..SLOW {
            black_box(info_span(i, name, &request));
        }
        best = best.min(start.elapsed().as_nanos() as f64 / SLOW as f64);
    }
    let allocs = {
        let capture = Capture::new();
        let _scope = capture.set_default();
        allocations(|| {
            black_box(info_span(1, name, &request));
        })
    };
    report("enabled span, 4 fields, capturing subscriber", best, empty_call, Some(allocs));
    let nanos = time(SLOW, |i| info_span(i, name, &request));
    report("enabled span, 4 fields, printer into a sink", nanos, empty_call, None);

    if failed {
        std::process::exit(1);
    }
}
