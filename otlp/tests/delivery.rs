//! Delivery when the backend misbehaves: retries, refusals, a full queue, a backend that
//! never answers, and shutdown. Every backend here is on a loopback port.

mod support;

use std::sync::{Arc, Mutex};
use std::time::{Duration, Instant};

use support::collector::{attribute, closed_port_url, silent_backend, Answer, Collector, HangUp};
use vesk_otlp::proto::Value;
use vesk_otlp::{ExportError, Exporter};

/// Closes `count` spans named `unit` with a field `i` counting from 0.
fn spans(exporter: &Exporter, count: u32) {
    vesk::dispatch::with_default(exporter, || {
        for i in 0..count {
            vesk::info_span!("unit", i = i).in_scope(|| ());
        }
    });
}

/// An error handler that keeps what it is given.
fn recorder() -> (Arc<Mutex<Vec<ExportError>>>, impl Fn(&ExportError) + Send + Sync + 'static) {
    let errors = Arc::new(Mutex::new(Vec::new()));
    let sink = errors.clone();
    (errors, move |error: &ExportError| sink.lock().unwrap().push(error.clone()))
}

#[test]
fn busy_backends_and_gateways_are_retried_until_they_accept_and_reported_once_at_once() {
    let collector = Collector::scripted(
        vec![
            Answer::Status(503, "overloaded", vec![]),
            Answer::Status(429, "slow down", vec![("Retry-After", "0")]),
            Answer::Status(502, "no upstream", vec![]),
            Answer::Status(504, "upstream too slow", vec![]),
        ],
        Answer::Ok,
    );
    let (errors, on_error) = recorder();
    let exporter =
        vesk_otlp::builder().endpoint(collector.url()).on_error(on_error).build().unwrap();
    spans(&exporter, 3);
    assert!(exporter.handle().force_flush());
    let requests = collector.requests();
    assert_eq!(requests.len(), 5, "four answers worth a retry, then success");
    assert!(requests.iter().all(|r| r.spans().len() == 3), "the same batch each time");
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.failed, stats.undelivered()), (3, 0, 0));
    assert_eq!(stats.resent, 0, "every failure was an answer: nothing can have been kept twice");
    let errors = errors.lock().unwrap();
    assert_eq!(errors.len(), 1, "the first failure, then only counts: {errors:?}");
    assert!(errors[0].is_transient() && errors[0].spans() == 3, "{:?}", errors[0]);
    assert_eq!(
        errors[0].to_string(),
        format!(
            "sending 3 spans to {}/v1/traces failed: HTTP 503 Service Unavailable: overloaded; retrying for up to 30 s, later failures are only counted",
            collector.url()
        )
    );
}

#[test]
fn retry_after_sets_the_pause_before_the_next_attempt() {
    let collector = Collector::scripted(
        vec![Answer::Status(503, "busy", vec![("Retry-After", "1")])],
        Answer::Ok,
    );
    let exporter = vesk_otlp::builder().endpoint(collector.url()).on_error(|_| {}).build().unwrap();
    spans(&exporter, 1);
    assert!(exporter.handle().force_flush());
    let requests = collector.requests();
    assert_eq!(requests.len(), 2);
    let pause = requests[1].at - requests[0].at;
    // The backoff's own first pause is at most 100 ms.
    assert!(pause >= Duration::from_millis(900), "waited {pause:?}");
}

#[test]
fn internal_errors_and_refusals_are_not_retried() {
    for (status, text) in [(500, "oops"), (501, "no such thing"), (400, "bad span id")] {
        let collector = Collector::scripted(vec![], Answer::Status(status, text, vec![]));
        let (errors, on_error) = recorder();
        let exporter =
            vesk_otlp::builder().endpoint(collector.url()).on_error(on_error).build().unwrap();
        spans(&exporter, 2);
        assert!(exporter.handle().force_flush());
        assert_eq!(collector.requests().len(), 1, "{status}: one attempt");
        assert_eq!(exporter.handle().stats().failed, 2, "{status}");
        assert_eq!(errors.lock().unwrap()[0].status(), Some(status));
    }
}

#[test]
fn a_batch_whose_request_got_no_answer_is_sent_again_and_counted_as_resent() {
    // The collector reads the first request whole and goes away before answering.
    let collector = HangUp::start(1);
    let exporter = vesk_otlp::builder().endpoint(&collector.url).on_error(|_| {}).build().unwrap();
    spans(&exporter, 4);
    assert!(exporter.handle().force_flush());
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.undelivered(), stats.resent), (4, 0, 4), "{stats:?}");
    let requests = collector.requests();
    assert_eq!(requests.len(), 2, "the collector got the batch twice");
    assert_eq!(requests[0], requests[1]);
}

#[test]
fn gzip_bodies_arrive_whole() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .compression(vesk_otlp::Compression::Gzip)
        .build()
        .unwrap();
    spans(&exporter, 20);
    assert!(exporter.handle().force_flush());
    let requests = collector.requests();
    assert_eq!(requests[0].header("content-encoding"), Some("gzip"));
    assert_eq!(collector.spans().len(), 20, "decompressed and decoded by the collector");
}

#[test]
fn a_refusal_is_reported_once_with_the_servers_message_and_not_retried() {
    let collector = Collector::scripted(vec![], Answer::Status(404, "404 page not found", vec![]));
    let errors = Arc::new(Mutex::new(Vec::<ExportError>::new()));
    let sink = errors.clone();
    let exporter = vesk_otlp::builder()
        .traces_endpoint(format!("{}/v1/wrong", collector.url()))
        .on_error(move |error| {
            sink.lock().unwrap().push(error.clone());
            panic!("a handler that panics does not stop the exporter");
        })
        .build()
        .unwrap();
    for _ in 0..3 {
        spans(&exporter, 2);
        assert!(exporter.handle().force_flush(), "the program goes on");
    }
    assert_eq!(collector.requests().len(), 3, "one request per batch, no retries");
    assert_eq!(collector.requests()[0].path, "/v1/wrong");
    let errors = errors.lock().unwrap();
    assert_eq!(errors.len(), 1, "reported once: {errors:?}");
    let error = &errors[0];
    assert_eq!((error.status(), error.spans(), error.is_transient()), (Some(404), 2, false));
    assert_eq!(
        error.to_string(),
        format!(
            "{}/v1/wrong refused 2 spans: HTTP 404 Not Found: 404 page not found; not retried, later refusals are only counted",
            collector.url()
        )
    );
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.failed), (0, 6));
}

#[test]
fn a_partial_success_counts_the_rejected_spans() {
    let collector = Collector::scripted(vec![Answer::Partial(2, "spans too old")], Answer::Ok);
    let (errors, on_error) = recorder();
    let exporter =
        vesk_otlp::builder().endpoint(collector.url()).on_error(on_error).build().unwrap();
    spans(&exporter, 5);
    assert!(exporter.handle().force_flush());
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.failed), (3, 2));
    assert_eq!(errors.lock().unwrap()[0].reason(), "spans too old");
}

#[test]
fn a_full_queue_drops_the_oldest_spans_and_counts_them() {
    // The backend refuses with 503 until it is opened; meanwhile the queue overflows.
    let collector = Collector::scripted(vec![], Answer::Status(503, "starting", vec![]));
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .queue_size(10)
        .batch_size(10)
        .build()
        .unwrap();
    spans(&exporter, 50);
    let during = exporter.handle().stats();
    assert!(during.dropped >= 30, "at most a queue and a batch are kept: {during:?}");
    assert_eq!(during.exported + during.dropped + during.failed + during.pending, 50);

    collector.answer_from_now_on(Answer::Ok);
    assert!(exporter.handle().force_flush());
    let stats = exporter.handle().stats();
    assert_eq!(stats.exported + stats.dropped, 50, "{stats:?}");
    let mut kept: Vec<i64> = collector
        .spans()
        .iter()
        .map(|span| match attribute(&span.attributes, "i") {
            Some(Value::IntValue(i)) => *i,
            other => panic!("field i: {other:?}"),
        })
        .collect();
    kept.sort_unstable();
    kept.dedup();
    assert_eq!(kept.len() as u64, stats.exported);
    assert!(kept.ends_with(&(40..50).collect::<Vec<_>>()), "the newest spans are kept: {kept:?}");
}

#[test]
fn shutdown_returns_within_its_timeout_when_the_backend_never_answers() {
    let backend = silent_backend();
    let exporter = vesk_otlp::builder()
        .endpoint(&backend.url)
        .timeout(Duration::from_secs(30))
        .shutdown_timeout(Duration::from_millis(500))
        .build()
        .unwrap();
    spans(&exporter, 20);
    let started = Instant::now();
    let stats = exporter.handle().shutdown();
    let took = started.elapsed();
    assert!(took < Duration::from_secs(3), "shutdown took {took:?}");
    assert_eq!((stats.exported, stats.undelivered()), (0, 20), "{stats:?}");

    // Spans that close after shutdown are counted, not queued.
    spans(&exporter, 1);
    assert_eq!(exporter.handle().stats().dropped, stats.dropped + 1);
}

#[test]
fn an_unreachable_backend_never_holds_up_the_program() {
    let (errors, on_error) = recorder();
    let exporter = vesk_otlp::builder()
        .endpoint(closed_port_url())
        .queue_size(100)
        .shutdown_timeout(Duration::from_millis(300))
        .on_error(on_error)
        .build()
        .unwrap();
    let started = Instant::now();
    spans(&exporter, 10_000);
    assert!(!exporter.handle().force_flush(), "nothing can be delivered");
    let stats = exporter.handle().shutdown();
    assert!(started.elapsed() < Duration::from_secs(10), "took {:?}", started.elapsed());
    assert_eq!(stats.exported, 0);
    assert_eq!(stats.undelivered(), 10_000, "{stats:?}");
    assert!(stats.dropped >= 10_000 - 100 - 512, "{stats:?}");
    let errors = errors.lock().unwrap();
    assert_eq!(errors.len(), 1, "the first failure at once, then only counts: {errors:?}");
    assert!(errors[0].is_transient() && errors[0].status().is_none());
    assert!(errors[0].url().ends_with("/v1/traces"), "{}", errors[0].url());
}
