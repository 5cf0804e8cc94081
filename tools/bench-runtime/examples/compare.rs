//! vesk's span path beside fastrace's, in one process, case by case, interleaved.
//!
//! `cargo run --release --example compare` prints time and allocations per span on the
//! instrumented thread for each case; `compare callgrind CASE SIDE N` runs one case N
//! times for `valgrind --tool=callgrind --toggle-collect='*measure*'` (see `run.sh`).

use std::hint::black_box;
use std::sync::atomic::{AtomicBool, Ordering};
use std::time::{Duration, Instant};

use fastrace::collector::{Config, Reporter, SpanRecord};
use fastrace::prelude::{Span as FSpan, SpanContext as FContext};
use vesk::store::{Output, Store};
use vesk_bench_runtime::{allocations, Collector, Counting};
use vesk_otlp::proto::{self, KeyValue, Value};

#[global_allocator]
static GLOBAL: Counting = Counting;

// The workload: four arguments recorded as fields (or, for "no fields", none).
#[vesk::instrument(target = "collect", level = "trace")]
fn v_off(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}
#[vesk::instrument(target = "collect", skip_all)]
fn v_bare(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}
#[vesk::instrument(target = "collect")]
fn v_fields(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}
#[vesk::instrument(target = "collect")]
fn v_parent(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    (0..10).map(|i| v_fields(id + i, path, ok, ratio)).sum()
}
#[vesk::instrument(target = "export")]
fn v_export(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}

#[fastrace::trace]
fn f_bare(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}
#[fastrace::trace(properties = { "id": "{id}", "path": "{path}", "ok": "{ok}", "ratio": "{ratio}" })]
fn f_fields(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    black_box((id, path, ok, ratio)).0
}
#[fastrace::trace(properties = { "id": "{id}", "path": "{path}", "ok": "{ok}", "ratio": "{ratio}" })]
fn f_parent(id: u64, path: &str, ok: bool, ratio: f64) -> u64 {
    (0..10).map(|i| f_fields(id + i, path, ok, ratio)).sum()
}

/// An output that keeps nothing: "collected and thrown away".
struct Discard;
impl Output for Discard {
    fn wants_enter_exit(&self) -> bool {
        false
    }
}

/// fastrace's side: thrown away, or encoded as the same OTLP protobuf and posted to the
/// same collector.
static EXPORT: AtomicBool = AtomicBool::new(false);

struct Post {
    agent: ureq::Agent,
    url: String,
}

impl Reporter for Post {
    fn report(&mut self, spans: Vec<SpanRecord>) {
        if !EXPORT.load(Ordering::Relaxed) {
            return;
        }
        // In requests of at most 512 spans, as vesk's exporter sends them by default.
        for batch in spans.chunks(512) {
            self.post(batch);
        }
    }
}

impl Post {
    fn post(&self, spans: &[SpanRecord]) {
        let spans = spans
            .iter()
            .map(|span| proto::Span {
                trace_id: span.trace_id.0.to_be_bytes().to_vec(),
                span_id: span.span_id.0.to_be_bytes().to_vec(),
                parent_span_id: match span.parent_id.0 {
                    0 => Vec::new(),
                    id => id.to_be_bytes().to_vec(),
                },
                flags: proto::SPAN_FLAGS_SAMPLED,
                name: span.name.to_string(),
                kind: proto::SPAN_KIND_INTERNAL,
                start_time_unix_nano: span.begin_time_unix_ns,
                end_time_unix_nano: span.begin_time_unix_ns + span.duration_ns,
                attributes: span
                    .properties
                    .iter()
                    .map(|(k, v)| KeyValue::new(k.to_string(), Value::StringValue(v.to_string())))
                    .collect(),
                ..Default::default()
            })
            .collect();
        let request = proto::ExportTraceServiceRequest {
            resource_spans: vec![proto::ResourceSpans {
                resource: Some(proto::Resource {
                    attributes: vec![KeyValue::new(
                        "service.name",
                        Value::StringValue("bench".into()),
                    )],
                }),
                scope_spans: vec![proto::ScopeSpans { scope: None, spans }],
            }],
        };
        let body = prost::Message::encode_to_vec(&request);
        let _ = self
            .agent
            .post(&self.url)
            .header("content-type", "application/x-protobuf")
            .send(&body[..]);
    }
}

type Case = fn(u64);

fn v_case(name: &str) -> Case {
    match name {
        "off" => |i| {
            black_box(v_off(i, "a/b", true, 0.5));
        },
        "bare" => |i| {
            black_box(v_bare(i, "a/b", true, 0.5));
        },
        "fields" => |i| {
            black_box(v_fields(i, "a/b", true, 0.5));
        },
        "nested" => |i| {
            black_box(v_parent(i, "a/b", true, 0.5));
        },
        _ => |i| {
            black_box(v_export(i, "a/b", true, 0.5));
        },
    }
}

fn f_case(name: &str) -> Case {
    match name {
        "off" | "unsampled" => |i| {
            black_box(f_fields(i, "a/b", true, 0.5));
        },
        "bare" => |i| {
            black_box(f_bare(i, "a/b", true, 0.5));
        },
        "nested" => |i| {
            black_box(f_parent(i, "a/b", true, 0.5));
        },
        _ => |i| {
            black_box(f_fields(i, "a/b", true, 0.5));
        },
    }
}

/// Spans made by one call of the case.
fn spans_per_call(name: &str) -> u64 {
    if name == "nested" {
        11
    } else {
        1
    }
}

/// A span of another process whose trace is not sampled: the parent of "unsampled".
fn unsampled_parent() -> vesk::propagation::RemoteContext {
    let trace = vesk::store::TraceId::new(0x4bf9_2f35_77b3_4da6_a3ce_929d_0e0e_4736).unwrap();
    let span = vesk::store::SpanId::new(0x00f0_67aa_0ba9_02b7).unwrap();
    vesk::propagation::RemoteContext::new(vesk::store::SpanContext::new(trace, span, false, true))
}

/// Runs `case` `n` times; fastrace's spans are collected under a root that is renewed
/// every 100 calls (its spans are reported when it ends), except for "off" and
/// "unsampled" (a span nobody collects). vesk's "unsampled" spans run under a root that is
/// renewed likewise, the child of a remote parent that was not sampled.
fn run(side: &str, name: &str, n: u64, case: Case) {
    if side == "vesk" && name == "unsampled" {
        let parent = unsampled_parent();
        let mut i = 0;
        while i < n {
            let root = vesk::info_span!(target: "export", parent: &parent, "root");
            let _entered = root.enter();
            for _ in 0..100.min(n - i) {
                case(i);
                i += 1;
            }
        }
        return;
    }
    if side == "vesk" || name == "off" || name == "unsampled" {
        for i in 0..n {
            case(i);
        }
        return;
    }
    let mut i = 0;
    while i < n {
        let root = FSpan::root("root", FContext::random());
        let _parent = root.set_local_parent();
        for _ in 0..100.min(n - i) {
            case(i);
            i += 1;
        }
    }
}

#[inline(never)]
fn measure_vesk(name: &str, n: u64) {
    run("vesk", name, n, v_case(name));
}

#[inline(never)]
fn measure_fastrace(name: &str, n: u64) {
    run("fastrace", name, n, f_case(name));
}

/// Nanoseconds and allocations per span on this thread.
fn timed(side: &str, name: &str, n: u64) -> (f64, f64) {
    EXPORT.store(name.starts_with("export"), Ordering::Relaxed);
    let allocated = allocations();
    let start = Instant::now();
    match side {
        "vesk" => measure_vesk(name, n),
        _ => measure_fastrace(name, n),
    }
    let spans = (n * spans_per_call(name)) as f64;
    let ns = start.elapsed().as_nanos() as f64 / spans;
    (ns, (allocations() - allocated) as f64 / spans)
}

fn median(values: &mut [f64]) -> f64 {
    values.sort_by(f64::total_cmp);
    values[values.len() / 2]
}

fn install() -> (Collector, vesk_otlp::Handle) {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder()
        .service_name("bench")
        .endpoint(collector.url.as_str())
        .filter("export=debug".parse::<vesk::filter::Filter>().unwrap())
        .batch_size(std::env::var("BATCH").map_or(512, |b| b.parse().unwrap()))
        .queue_size(std::env::var("QUEUE").map_or(2048, |b| b.parse().unwrap()))
        .build()
        .unwrap();
    let handle = exporter.handle();
    let outputs = vesk::fanout::Fanout::new(
        Store::new()
            .with_filtered(Discard, "collect=debug".parse::<vesk::filter::Filter>().unwrap()),
    )
    .and(exporter);
    vesk::dispatch::set_global_default(outputs).unwrap();
    fastrace::set_reporter(
        Post {
            agent: ureq::Agent::new_with_defaults(),
            url: format!("{}/v1/traces", collector.url),
        },
        Config::default(),
    );
    (collector, handle)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let (_collector_keep, handle) = install();
    if args.get(1).map(String::as_str) == Some("callgrind") {
        let (name, side) = (args[2].as_str(), args[3].as_str());
        let n: u64 = args[4].parse().unwrap();
        // Warm: the pools, the caches of targets, fastrace's thread-locals.
        let _ = timed(side, name, 1000);
        let _ = timed(side, name, n);
        fastrace::flush();
        return;
    }
    // `compare threads SIDE`: only the four exporting threads of one side, for a profiler.
    let only = (args.get(1).map(String::as_str) == Some("threads")).then(|| args[2].clone());
    let rounds = if only.is_some() { 0 } else { 9 };
    let cases = ["off", "unsampled", "bare", "fields", "nested", "export"];
    println!("case | vesk ns/span | vesk allocs/span | fastrace ns/span | fastrace allocs/span | vesk/fastrace");
    for name in cases.iter().copied().filter(|_| rounds > 0) {
        let n = if name == "export" { 20_000 } else { 100_000 };
        let (mut v, mut f) = (Vec::new(), Vec::new());
        let (mut va, mut fa) = (0.0, 0.0);
        for _ in 0..rounds {
            let (ns, allocs) = timed("vesk", name, n);
            v.push(ns);
            va = allocs;
            let (ns, allocs) = timed("fastrace", name, n);
            f.push(ns);
            fa = allocs;
            fastrace::flush();
        }
        let (v, f) = (median(&mut v), median(&mut f));
        println!("{name} | {v:.1} | {va:.2} | {f:.1} | {fa:.2} | {:.2}", v / f);
    }
    // Four threads at once, exporting for two seconds: time per span per thread, and what
    // the collector receives per second meanwhile.
    for side in
        ["vesk", "fastrace"].into_iter().filter(|side| only.as_deref().is_none_or(|o| o == *side))
    {
        let window = Duration::from_secs(2);
        let before = _collector_keep.spans.load(Ordering::Relaxed);
        let requests_before = _collector_keep.requests.load(Ordering::Relaxed);
        let start = Instant::now();
        let per_thread: Vec<f64> = std::thread::scope(|scope| {
            let threads: Vec<_> = (0..4)
                .map(|_| {
                    scope.spawn(move || {
                        let mut times = Vec::new();
                        while start.elapsed() < window {
                            times.push(timed(side, "export", 10_000).0);
                        }
                        median(&mut times)
                    })
                })
                .collect();
            threads.into_iter().map(|t| t.join().unwrap()).collect()
        });
        let elapsed = start.elapsed().as_secs_f64();
        let delivered = (_collector_keep.spans.load(Ordering::Relaxed) - before) as f64 / elapsed;
        let requests = _collector_keep.requests.load(Ordering::Relaxed) - requests_before;
        let (lo, hi) =
            per_thread.iter().fold((f64::MAX, 0.0f64), |(lo, hi), &x| (lo.min(x), hi.max(x)));
        // Then what is still queued, until nothing more arrives.
        if side == "fastrace" {
            fastrace::flush();
        } else {
            handle.force_flush();
        }
        let (mut last, mut last_change) = (0, Instant::now());
        while last_change.elapsed() < Duration::from_millis(500) {
            let now = _collector_keep.spans.load(Ordering::Relaxed);
            if now != last {
                (last, last_change) = (now, Instant::now());
            }
            std::thread::sleep(Duration::from_millis(20));
        }
        let drained = last_change.duration_since(start).as_secs_f64();
        let total = (last - before) as f64;
        println!(
            "export, 4 threads, {side}: {lo:.0}–{hi:.0} ns per span per thread; delivered {:.0}k spans/s \
             while the threads ran ({requests} requests), {:.0}k spans in all at {:.0}k/s until the last arrived",
            delivered / 1000.0,
            total / 1000.0,
            total / drained / 1000.0
        );
    }
    let _ = handle.shutdown();
}
