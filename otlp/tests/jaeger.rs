//! Against a real Jaeger: the example's trace and programs of our own are read back through
//! Jaeger's query API, and the backend fails on purpose (down at the start, killed during
//! a run, a wrong path).
//!
//! These tests need the Jaeger binary; `tools/jaeger/test.sh` builds it and runs them:
//!
//! ```text
//! tools/jaeger/test.sh
//! ```

mod support;

use std::collections::HashMap;
use std::process::{Command, Output};
use std::sync::{Arc, Mutex};
use std::time::{Duration, Instant};

use serde_json::{json, Value};
use support::jaeger::{free_port, Jaeger, JaegerSpan};
use vesk::Instrument;
use vesk_otlp::ExportError;

/// Runs the example `traces` with `env` (and no OTLP settings of the caller's).
fn run_example(env: &[(&str, &str)]) -> Output {
    run("traces", &[], env)
}

/// Runs the example `name` with `args` and `env` (and no OTLP settings of the caller's).
fn run(name: &str, args: &[&str], env: &[(&str, &str)]) -> Output {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| env!("CARGO").into());
    let mut command = Command::new(cargo);
    command
        .current_dir(concat!(env!("CARGO_MANIFEST_DIR"), "/.."))
        .args(["run", "-q", "-p", "vesk-otlp", "--example", name, "--"])
        .args(args)
        .env("NO_PROXY", "127.0.0.1,localhost");
    for (name, _) in std::env::vars().filter(|(name, _)| name.starts_with("OTEL_")) {
        command.env_remove(name);
    }
    command.envs(env.iter().copied());
    let output = command.output().expect("cargo runs the example");
    assert!(
        output.status.success(),
        "the example failed: {}\n{}",
        output.status,
        String::from_utf8_lossy(&output.stderr)
    );
    output
}

fn by_name(spans: &[Value]) -> HashMap<String, Vec<Value>> {
    let mut named: HashMap<String, Vec<Value>> = HashMap::new();
    for span in spans {
        named.entry(span.name().to_string()).or_default().push(span.clone());
    }
    named
}

/// Closes `count` root spans named `unit`, with a field `i` counting from `from`.
fn units(exporter: &vesk_otlp::Exporter, from: u32, count: u32) {
    vesk::dispatch::with_default(exporter, || {
        for i in from..from + count {
            vesk::info_span!("unit", i = i).in_scope(|| ());
        }
    });
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn the_examples_trace_reads_back_with_every_span_attribute_and_event() {
    let jaeger = Jaeger::start();
    let output = run_example(&[("OTEL_EXPORTER_OTLP_ENDPOINT", &jaeger.otlp)]);
    let stdout = String::from_utf8_lossy(&output.stdout);
    assert!(stdout.contains("spans exported: 8, not delivered: 0"), "{stdout}");

    let spans = jaeger.wait_for_spans("shop", 8, Duration::from_secs(10));
    let traces = jaeger.traces("shop");
    assert_eq!(traces.len(), 1, "one trace");
    let trace_id = traces[0]["traceID"].as_str().unwrap();
    let trace = &jaeger.api(&format!("/api/traces/{trace_id}"))["data"][0];
    assert_eq!(trace["spans"].as_array().unwrap().len(), 8);
    let process = trace["processes"].as_object().unwrap().values().next().unwrap();
    assert_eq!(process["serviceName"], "shop");
    assert!(process["tags"]
        .as_array()
        .unwrap()
        .contains(&json!({"key": "telemetry.sdk.name", "type": "string", "value": "vesk"})));

    let named = by_name(&spans);
    let mut names: Vec<(&str, usize)> =
        named.iter().map(|(name, spans)| (name.as_str(), spans.len())).collect();
    names.sort_unstable();
    assert_eq!(
        names,
        [
            ("charge", 1),
            ("handle", 1),
            ("place", 1),
            ("render", 1),
            ("reserve", 3),
            ("send_receipt", 1)
        ]
    );
    let one = |name: &str| named[name][0].clone();
    let (handle, place, charge, send, render) =
        (one("handle"), one("place"), one("charge"), one("send_receipt"), one("render"));

    // The tree, across sync and async code and across the mail thread, with the link.
    assert!(handle.refs("CHILD_OF").is_empty(), "handle is the root");
    assert_eq!(place.refs("CHILD_OF"), [handle.id()]);
    for reserve in &named["reserve"] {
        assert_eq!(reserve.refs("CHILD_OF"), [place.id()], "reserve, called from the async order");
    }
    assert_eq!(charge.refs("CHILD_OF"), [place.id()], "charge, awaited in the order");
    assert_eq!(
        send.refs("CHILD_OF"),
        [handle.id()],
        "the mail thread's span belongs to the request"
    );
    assert_eq!(send.refs("FOLLOWS_FROM"), [place.id()], "and follows from the order");
    assert_eq!(render.refs("CHILD_OF"), [send.id()], "made on the mail thread");

    // Attributes with their types, one recorded after the span began.
    assert_eq!(handle.tag("http.method"), Some(("string", &json!("POST"))));
    assert_eq!(handle.tag("http.status_code"), Some(("int64", &json!(200))));
    assert_eq!(handle.tag("express"), Some(("bool", &json!(true))));
    assert_eq!(place.tag("items"), Some(("int64", &json!(3))));
    assert_eq!(charge.tag("amount"), Some(("float64", &json!(22.25))));
    assert_eq!(charge.tag("currency"), Some(("string", &json!("EUR"))));
    assert_eq!(charge.tag("card"), None, "skipped");
    for span in &spans {
        assert_code_attributes(span, "otlp/examples/traces.rs", "traces::");
        assert_eq!(span.tag("otel.scope.name"), Some(("string", &json!("vesk"))));
    }
    let reserve = Some(("string", &json!("traces::inventory::reserve")));
    assert_eq!(one("reserve").tag("code.function.name"), reserve);

    // Events with their fields; `ret` values.
    let card = &charge.logs()[0];
    assert!(card.contains(&("event", "string", &json!("card accepted"))));
    assert!(card.contains(&("approved", "bool", &json!(true))));
    assert!(card.contains(&("provider", "string", &json!("fakepay"))));
    assert!(charge.logs()[1].contains(&("event", "string", &json!("return"))));
    assert!(charge.logs()[1].contains(&("return", "string", &json!("\"R-2225\""))));
    assert!(place.logs()[0].contains(&("event", "string", &json!("left out of the order"))));
    assert!(send.logs()[0].contains(&("bytes", "int64", &json!(31))));

    // `err`: the one failed reservation has the error status and its event.
    let failed: Vec<&Value> =
        named["reserve"].iter().filter(|s| s.tag("error").is_some()).collect();
    assert_eq!(failed.len(), 1);
    assert_eq!(failed[0].tag("sku"), Some(("string", &json!("mango"))));
    assert_eq!(failed[0].tag("otel.status_code"), Some(("string", &json!("ERROR"))));
    assert_eq!(
        failed[0].tag("otel.status_description"),
        Some(("string", &json!("mango is out of stock")))
    );
    let exception = &failed[0].logs()[1];
    assert!(exception.contains(&("event", "string", &json!("exception"))));
    assert!(exception.contains(&("exception.message", "string", &json!("mango is out of stock"))));
    assert!(
        handle.tag("error").is_none() && place.tag("error").is_none(),
        "errors stay in their span"
    );
}

/// `code.file.path`, `code.line.number` and `code.function.name` (under `module`) as the
/// stable conventions name them, and none of the deprecated names.
fn assert_code_attributes(span: &Value, file: &str, module: &str) {
    assert_eq!(span.tag("code.file.path"), Some(("string", &json!(file))), "{}", span.name());
    let line = span.tag("code.line.number");
    assert!(matches!(line, Some(("int64", line)) if line.as_i64() > Some(0)), "{line:?}");
    let function = span.tag("code.function.name").and_then(|(_, name)| name.as_str());
    assert!(
        function.is_some_and(|f| f.starts_with(module) && f.ends_with(span.name())),
        "{function:?}"
    );
    for old in ["code.namespace", "code.filepath", "code.lineno"] {
        assert_eq!(span.tag(old), None, "{old}");
    }
}

/// The service each span of `trace` (a trace of the query API) came from.
fn services(trace: &Value) -> Vec<(String, String)> {
    let processes = trace["processes"].as_object().unwrap();
    let spans = trace["spans"].as_array().unwrap();
    let service = |span: &Value| {
        let process = span["processID"].as_str().unwrap();
        processes[process]["serviceName"].as_str().unwrap().to_string()
    };
    let mut named: Vec<(String, String)> =
        spans.iter().map(|span| (service(span), span.name().to_string())).collect();
    named.sort();
    named
}

/// Runs the example `services` for `orders` orders with `env`; how many spans the front
/// and the back service exported, once each said that all of its spans were delivered.
fn run_services(orders: u32, env: &[(&str, &str)]) -> (u64, u64) {
    let output = run("services", &[&orders.to_string()], env);
    let stdout = String::from_utf8_lossy(&output.stdout);
    let exported = |service: &str| -> u64 {
        let prefix = format!("{service}: spans exported: ");
        let line = stdout.lines().find_map(|line| line.strip_prefix(&prefix)).unwrap_or_default();
        assert!(line.ends_with(", not delivered: 0"), "{stdout}");
        line.split(',').next().unwrap().parse().unwrap()
    };
    (exported("front"), exported("back"))
}

/// One order of the example `services`: the front's spans, then the back's, by name.
fn one_order() -> Vec<(String, String)> {
    let front = ["ask_price", "ask_price", "ask_price", "checkout"];
    let back = ["lookup", "lookup", "lookup", "price", "price", "price"];
    let named = |service: &str, names: &[&str]| {
        names.iter().map(|name| (service.to_string(), name.to_string())).collect::<Vec<_>>()
    };
    [named("back", &back), named("front", &front)].concat()
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn two_services_make_one_trace_with_the_back_under_the_fronts_request() {
    let jaeger = Jaeger::start();
    let exported = run_services(1, &[("OTEL_EXPORTER_OTLP_ENDPOINT", &jaeger.otlp)]);
    assert_eq!(exported, (4, 6));

    jaeger.wait_for_spans("front", 10, Duration::from_secs(10));
    let traces = jaeger.traces("front");
    assert_eq!(traces.len(), 1, "one trace");
    assert_eq!(services(&traces[0]), one_order(), "both services' spans, each under its name");
    assert_eq!(jaeger.traces("back").len(), 1, "the same trace");

    let spans = by_name(traces[0]["spans"].as_array().unwrap());
    let checkout = &spans["checkout"][0];
    assert!(checkout.refs("CHILD_OF").is_empty(), "the front's handler is the root");
    let client_ids: Vec<&str> = spans["ask_price"].iter().map(|s| s.id()).collect();
    for price in &spans["price"] {
        let parent = price.refs("CHILD_OF");
        assert!(parent.len() == 1 && client_ids.contains(&parent[0]), "{parent:?}");
        assert_eq!(price.tag("span.kind"), Some(("string", &json!("server"))));
        assert_code_attributes(price, "otlp/examples/services.rs", "services::back::");
        assert_eq!(price.tag("order"), Some(("string", &json!("0"))), "from the baggage");
    }
    for client in &spans["ask_price"] {
        assert_eq!(client.refs("CHILD_OF"), [checkout.id()]);
        assert_eq!(client.tag("span.kind"), Some(("string", &json!("client"))));
        assert_code_attributes(client, "otlp/examples/services.rs", "services::front::");
    }
    assert_eq!(checkout.tag("span.kind"), Some(("string", &json!("server"))));
    let lookup_parents: Vec<&str> =
        spans["lookup"].iter().flat_map(|s| s.refs("CHILD_OF")).collect();
    let price_ids: Vec<&str> = spans["price"].iter().map(|s| s.id()).collect();
    assert!(lookup_parents.iter().all(|p| price_ids.contains(p)), "{lookup_parents:?}");

    // `err` on both sides: the mango has no price.
    let failed: Vec<&Value> = spans["price"]
        .iter()
        .chain(&spans["ask_price"])
        .filter(|s| s.tag("error").is_some())
        .collect();
    assert_eq!(failed.len(), 2, "the back's handler and the front's request");
    for span in failed {
        assert_eq!(span.tag("item"), Some(("string", &json!("mango"))));
        assert_eq!(span.tag("otel.status_code"), Some(("string", &json!("ERROR"))));
        assert!(span.logs().iter().any(|log| log.contains(&(
            "event",
            "string",
            &json!("exception")
        ))));
    }
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn a_trace_id_ratio_keeps_about_that_share_of_traces_each_whole_across_both_services() {
    let jaeger = Jaeger::start();
    let env = [
        ("OTEL_EXPORTER_OTLP_ENDPOINT", jaeger.otlp.as_str()),
        ("OTEL_TRACES_SAMPLER", "traceidratio"),
        ("OTEL_TRACES_SAMPLER_ARG", "0.5"),
    ];
    let (front, back) = run_services(300, &env);
    assert_eq!((front % 4, back % 6, front / 4), (0, 0, back / 6), "whole traces: {front}, {back}");
    let kept = front / 4;
    assert!((100..=200).contains(&kept), "{kept} of 300 traces kept");

    jaeger.wait_for_spans("front", (front + back) as usize, Duration::from_secs(20));
    let traces = jaeger.traces("front");
    assert_eq!(traces.len() as u64, kept);
    for trace in &traces {
        assert_eq!(services(trace), one_order(), "a kept trace is whole");
    }
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn with_always_off_nothing_arrives_and_gzip_bodies_arrive_whole() {
    let jaeger = Jaeger::start();
    let endpoint = ("OTEL_EXPORTER_OTLP_ENDPOINT", jaeger.otlp.as_str());
    let always_off = run_services(3, &[endpoint, ("OTEL_TRACES_SAMPLER", "always_off")]);
    assert_eq!(always_off, (0, 0));

    // The same Jaeger then gets the compressed requests of a run that samples everything.
    let gzip = run_services(2, &[endpoint, ("OTEL_EXPORTER_OTLP_COMPRESSION", "gzip")]);
    assert_eq!(gzip, (8, 12));
    jaeger.wait_for_spans("front", 20, Duration::from_secs(10));
    let traces = jaeger.traces("front");
    assert_eq!(traces.len(), 2, "the two orders of the second run, none of the first");
    for trace in &traces {
        assert_eq!(services(trace), one_order());
    }
}

#[vesk::instrument]
fn work(worker: u32, jobs: u32) -> u32 {
    (0..jobs).map(|job| step(worker, job)).sum()
}

#[vesk::instrument(fields(odd = job % 2 == 1, big = u64::MAX, ratio = f64::from(job) / 4.0))]
fn step(worker: u32, job: u32) -> u32 {
    vesk::info!(job, "stepped");
    job
}

#[vesk::instrument]
async fn gather(parts: u32) -> u32 {
    let mut sum = 0;
    for part in 0..parts {
        sum += async { step(99, part) }.instrument(vesk::info_span!("part", part)).await;
        vesk::testing::yield_now().await;
    }
    sum
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn threads_and_async_code_make_one_tree() {
    let jaeger = Jaeger::start();
    let exporter =
        vesk_otlp::builder().service_name("vesk-threads").endpoint(&jaeger.otlp).build().unwrap();
    let root_id = vesk::dispatch::with_default(&exporter, || {
        let root = vesk::info_span!("batch", workers = 4);
        let _entered = root.enter();
        std::thread::scope(|scope| {
            for worker in 0..4 {
                let (exporter, root) = (exporter.clone(), root.clone());
                scope.spawn(move || {
                    vesk::dispatch::with_default(&exporter, || root.in_scope(|| work(worker, 10)))
                });
            }
        });
        vesk::testing::block_on(gather(3));
        root.id()
    });
    assert!(root_id.is_some());
    let stats = exporter.handle().shutdown();
    // batch, 4 × (work + 10 steps), gather with 3 × (part + step)
    assert_eq!((stats.exported, stats.undelivered()), (1 + 4 * 11 + 1 + 3 * 2, 0), "{stats:?}");

    let spans = jaeger.wait_for_spans("vesk-threads", 52, Duration::from_secs(10));
    assert_eq!(spans.len(), 52);
    assert_eq!(jaeger.traces("vesk-threads").len(), 1, "every span is in the batch's trace");
    let ids: HashMap<&str, &Value> = spans.iter().map(|s| (s.id(), s)).collect();
    let parent_name =
        |span: &Value| span.refs("CHILD_OF").first().map(|id| ids[id].name().to_string());
    let named = by_name(&spans);
    assert_eq!(named["work"].len(), 4);
    for span in &named["work"] {
        assert_eq!(
            parent_name(span).as_deref(),
            Some("batch"),
            "work runs on its thread under the batch"
        );
    }
    assert_eq!(named["step"].len(), 43);
    for span in &named["step"] {
        let parent = parent_name(span).unwrap();
        let worker = span.tag("worker").unwrap().1.as_i64().unwrap();
        assert_eq!(parent, if worker == 99 { "part" } else { "work" });
        assert_eq!(span.tag("big"), Some(("string", &json!(u64::MAX.to_string()))));
        assert!(matches!(span.tag("odd"), Some(("bool", _))));
        assert!(matches!(span.tag("ratio"), Some(("float64", _))));
        assert!(span.logs()[0].contains(&("event", "string", &json!("stepped"))));
    }
    for span in &named["part"] {
        assert_eq!(
            parent_name(span).as_deref(),
            Some("gather"),
            "the future's span, polled across yields"
        );
    }
    assert_eq!(parent_name(&named["gather"][0]).as_deref(), Some("batch"));
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn a_backend_that_comes_up_late_gets_what_the_queue_kept() {
    let port = free_port();
    let exporter = vesk_otlp::builder()
        .service_name("vesk-late")
        .endpoint(format!("http://127.0.0.1:{port}"))
        .queue_size(50)
        .batch_size(20)
        .shutdown_timeout(Duration::from_secs(20))
        .build()
        .unwrap();
    units(&exporter, 0, 300);
    let early = exporter.handle().stats();
    assert_eq!(early.exported, 0);
    assert!(early.dropped >= 300 - 50 - 20, "at most a queue and a batch wait: {early:?}");

    let jaeger = Jaeger::start_with_otlp_port(port);
    assert!(exporter.handle().force_flush(), "delivered once the backend is up");
    let stats = exporter.handle().stats();
    assert_eq!(stats.exported + stats.dropped, 300, "{stats:?}");
    assert!(stats.exported >= 50, "at least a queue's worth arrives: {stats:?}");
    let spans =
        jaeger.wait_for_spans("vesk-late", stats.exported as usize, Duration::from_secs(10));
    assert_eq!(spans.len() as u64, stats.exported);
    let newest =
        spans.iter().filter(|s| s.tag("i").is_some_and(|(_, i)| i.as_i64() >= Some(250))).count();
    assert_eq!(newest, 50, "the newest spans were kept");
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn a_backend_killed_during_a_run_neither_hangs_nor_breaks_the_program() {
    let mut jaeger = Jaeger::start();
    let exporter = vesk_otlp::builder()
        .service_name("vesk-killed")
        .endpoint(&jaeger.otlp)
        .shutdown_timeout(Duration::from_secs(2))
        .on_error(|_| {})
        .build()
        .unwrap();
    let producer = {
        let exporter = exporter.clone();
        std::thread::spawn(move || {
            for round in 0..40 {
                units(&exporter, round * 50, 50);
                std::thread::sleep(Duration::from_millis(25));
            }
        })
    };
    // Let part of the run reach Jaeger, then kill it while spans keep coming.
    let _ = jaeger.wait_for_spans("vesk-killed", 100, Duration::from_secs(10));
    jaeger.kill();
    producer.join().expect("the program did not panic");

    let started = Instant::now();
    let stats = exporter.handle().shutdown();
    let took = started.elapsed();
    assert!(took < Duration::from_secs(4), "shutdown keeps to its 2 s timeout: {took:?}");
    assert!(stats.exported >= 100, "{stats:?}");
    assert!(stats.undelivered() > 0, "{stats:?}");
    assert_eq!(stats.exported + stats.undelivered(), 2000, "{stats:?}");
}

#[test]
#[ignore = "needs Jaeger: run tools/jaeger/test.sh"]
fn a_wrong_path_is_one_clear_error_and_the_program_goes_on() {
    let jaeger = Jaeger::start();
    let errors = Arc::new(Mutex::new(Vec::<ExportError>::new()));
    let sink = errors.clone();
    let exporter = vesk_otlp::builder()
        .service_name("vesk-wrong")
        .traces_endpoint(format!("{}/v1/wrong", jaeger.otlp))
        .on_error(move |error| sink.lock().unwrap().push(error.clone()))
        // Each flush is one refused request; on a loaded machine it can take a while.
        .shutdown_timeout(Duration::from_secs(30))
        .build()
        .unwrap();
    for round in 0..3 {
        units(&exporter, round * 10, 10);
        assert!(exporter.handle().force_flush(), "refused batches are not retried");
    }
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.failed), (0, 30));
    let errors = errors.lock().unwrap();
    assert_eq!(errors.len(), 1, "{errors:?}");
    assert_eq!(errors[0].status(), Some(404));
    assert!(
        errors[0].reason().starts_with("HTTP 404 Not Found: 404 page not found"),
        "{}",
        errors[0].reason()
    );

    // The same through a whole program: one line on standard error, a normal exit.
    let wrong = format!("{}/v1/wrong", jaeger.otlp);
    let output = run_example(&[("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", &wrong)]);
    let stderr = String::from_utf8_lossy(&output.stderr);
    let reports: Vec<&str> = stderr.lines().filter(|line| line.starts_with("vesk-otlp:")).collect();
    assert_eq!(reports.len(), 1, "{stderr}");
    assert!(
        reports[0].contains(&wrong) && reports[0].contains("HTTP 404 Not Found"),
        "{}",
        reports[0]
    );
    assert!(String::from_utf8_lossy(&output.stdout).contains("spans exported: 0, not delivered: 8"));
    assert!(jaeger.traces("shop").is_empty());
}
