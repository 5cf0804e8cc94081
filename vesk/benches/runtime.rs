//! Cost per call of a span, relative to an empty function call, in one run:
//!
//! - a disabled `span!` with fields, with no subscriber and with the level held
//!   back by the global maximum (both must not allocate: a counting allocator
//!   checks it);
//! - the whole guard that generated code puts before a synchronous body, disabled;
//! - an enabled span with fields, entered and exited, with the capturing
//!   subscriber (and, for comparison, with the printing one writing nowhere).
//!
//! ```text
//! cargo bench -p vesk --bench runtime
//! ```

use std::alloc::{GlobalAlloc, Layout, System};
use std::hint::black_box;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::time::Instant;

use vesk::testing::Capture;
use vesk::{span, Level, LevelFilter};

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

#[inline(never)]
fn with_span(id: u64, name: &str, request: &Request) -> u64 {
    let span = span!(target: module_path!(), Level::INFO, "handle",
        id = id, name = name, request = ?request, path = %request.path);
    let _entered = span.enter();
    black_box(id) + black_box(name.len() as u64) + black_box(request.id)
}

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

fn report(label: &str, nanos: f64, baseline: f64, allocs: Option<usize>) {
    let allocs = match allocs {
        Some(n) => format!("{n} allocations"),
        None => String::from("-"),
    };
    println!("{label:<52} {nanos:>9.2} ns/call {:>9.2}x empty   {allocs}", nanos / baseline);
}

fn main() {
    let request = Request { id: 7, path: "/index" };
    let name = "ada";
    const FAST: u64 = 20_000_000;
    const SLOW: u64 = 200_000;
    let mut failed = false;
    let mut no_alloc = |label: &str, f: &dyn Fn()| {
        let n = allocations(f);
        if n != 0 {
            eprintln!("FAIL: {label} allocated {n} times");
            failed = true;
        }
        n
    };

    let baseline = time(FAST, |i| empty(i, name, &request));
    report("empty function call", baseline, baseline, None);

    // 1. No subscriber at all.
    let nanos = time(FAST, |i| with_span(i, name, &request));
    let allocs = no_alloc("disabled span", &|| {
        for i in 0..10_000 {
            black_box(with_span(i, name, &request));
        }
    });
    report("disabled span!, 4 fields, no subscriber", nanos, baseline, Some(allocs));

    let nanos = time(FAST, |i| with_generated_guard(i, name, &request));
    let allocs = no_alloc("disabled guard", &|| {
        for i in 0..10_000 {
            black_box(with_generated_guard(i, name, &request));
        }
    });
    report("disabled generated guard, no subscriber", nanos, baseline, Some(allocs));

    // 2. A global subscriber, but the span's level is held back by the maximum.
    vesk::dispatch::set_global_default(vesk::print::Printer::new().with_writer(std::io::sink()))
        .expect("first global default");
    vesk::dispatch::set_max_level(LevelFilter::WARN);
    let nanos = time(FAST, |i| with_span(i, name, &request));
    let allocs = no_alloc("filtered span", &|| {
        for i in 0..10_000 {
            black_box(with_span(i, name, &request));
        }
    });
    report("disabled span!, 4 fields, level above maximum", nanos, baseline, Some(allocs));

    // 3. Enabled, with the capturing subscriber as the thread's default. A fresh
    // capture per round keeps the recorded history from growing without bound.
    vesk::dispatch::set_max_level(LevelFilter::TRACE);
    let mut best = f64::INFINITY;
    for _ in 0..5 {
        let capture = Capture::new();
        let _scope = capture.set_default();
        let start = Instant::now();
        for i in 0..SLOW {
            black_box(with_span(i, name, &request));
        }
        best = best.min(start.elapsed().as_nanos() as f64 / SLOW as f64);
    }
    let allocs = {
        let capture = Capture::new();
        let _scope = capture.set_default();
        allocations(|| {
            black_box(with_span(1, name, &request));
        })
    };
    report("enabled span, 4 fields, capturing subscriber", best, baseline, Some(allocs));

    // 4. Enabled, with the printing subscriber (global default) writing to a sink.
    let nanos = time(SLOW, |i| with_span(i, name, &request));
    report("enabled span, 4 fields, printer to a sink", nanos, baseline, None);

    if failed {
        std::process::exit(1);
    }
}
