//! Spans that threads still hold before they join the queue: each thread keeps a small
//! chunk of its closed spans, and none of them may be lost or held up for long, whether
//! the thread ends, goes idle, or the program flushes or shuts down meanwhile.

mod support;

use std::collections::{BTreeMap, BTreeSet};
use std::sync::mpsc;
use std::thread::JoinHandle;
use std::time::Duration;

use support::collector::{attribute, Answer, Collector};
use vesk_otlp::proto::{self, Value};
use vesk_otlp::Exporter;

/// Generous: spans must arrive within the export interval (one second) plus a send.
const ARRIVAL: Duration = Duration::from_secs(5);

/// Closes `count` spans named `unit` with fields `thread` and `i`.
fn spans(exporter: &Exporter, thread: u32, count: u32) {
    vesk::dispatch::with_default(exporter, || {
        for i in 0..count {
            vesk::info_span!("unit", thread = thread, i = i).in_scope(|| ());
        }
    });
}

fn int(span: &proto::Span, key: &str) -> i64 {
    match attribute(&span.attributes, key) {
        Some(Value::IntValue(value)) => *value,
        other => panic!("field {key}: {other:?}"),
    }
}

/// The spans received, as `i` values by thread.
fn by_thread(spans: &[proto::Span]) -> BTreeMap<i64, BTreeSet<i64>> {
    let mut threads: BTreeMap<i64, BTreeSet<i64>> = BTreeMap::new();
    for span in spans {
        assert!(
            threads.entry(int(span, "thread")).or_default().insert(int(span, "i")),
            "sent once"
        );
    }
    threads
}

/// A thread that closes `count` spans, then waits, alive and idle, until `release` is
/// dropped or sent to.
fn idle_thread(exporter: &Exporter, thread: u32, count: u32) -> (JoinHandle<()>, mpsc::Sender<()>) {
    let (ready, is_ready) = mpsc::channel();
    let (release, released) = mpsc::channel::<()>();
    let exporter = exporter.clone();
    let handle = std::thread::spawn(move || {
        spans(&exporter, thread, count);
        ready.send(()).unwrap();
        let _ = released.recv();
    });
    is_ready.recv().unwrap();
    (handle, release)
}

#[test]
fn a_thread_that_ends_hands_over_what_it_holds() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).build().unwrap();
    // Fewer spans than a chunk: all of them are still with the thread when it ends.
    std::thread::spawn({
        let exporter = exporter.clone();
        move || spans(&exporter, 1, 3)
    })
    .join()
    .unwrap();
    let stats = exporter.handle().stats();
    assert_eq!(stats.exported + stats.pending, 3, "{stats:?}");
    let spans = collector.wait_for_spans(3, ARRIVAL);
    assert_eq!(by_thread(&spans)[&1], (0..3).collect(), "sent without a flush");
}

#[test]
fn a_span_that_closes_as_the_thread_ends_is_sent() {
    thread_local! {
        static KEPT: std::cell::RefCell<Option<vesk::Span>> = const { std::cell::RefCell::new(None) };
    }
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).build().unwrap();
    std::thread::spawn({
        let exporter = exporter.clone();
        move || {
            vesk::dispatch::with_default(&exporter, || {
                // Kept first, so that it closes when the thread's locals go, after the
                // exporter's own (which come with the span closed next).
                KEPT.with(|kept| *kept.borrow_mut() = Some(vesk::info_span!("kept")));
                vesk::info_span!("closed").in_scope(|| ());
            })
        }
    })
    .join()
    .unwrap();
    assert!(exporter.handle().force_flush());
    let mut names: Vec<String> = collector.spans().into_iter().map(|span| span.name).collect();
    names.sort();
    assert_eq!(names, ["closed", "kept"]);
}

#[test]
fn an_idle_thread_does_not_keep_its_spans_back() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).build().unwrap();
    let (worker, release) = idle_thread(&exporter, 1, 5);
    let stats = exporter.handle().stats();
    assert_eq!(stats.exported + stats.pending, 5, "counted while the thread holds them");
    let spans = collector.wait_for_spans(5, ARRIVAL);
    assert_eq!(by_thread(&spans)[&1], (0..5).collect(), "sent while the thread waits");
    drop(release);
    worker.join().unwrap();
}

#[test]
fn an_idle_thread_is_not_forgotten_while_full_batches_keep_the_sender_busy() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .queue_size(64)
        .batch_size(8)
        .build()
        .unwrap();
    let (idle, release) = idle_thread(&exporter, 1, 3);
    // Another thread fills batch after batch, so the sender never waits for the interval.
    let (stop, stopped) = mpsc::channel::<()>();
    let busy = std::thread::spawn({
        let exporter = exporter.clone();
        move || {
            // A batch every few milliseconds: well within the export interval.
            for round in 2.. {
                if stopped.try_recv().is_ok() {
                    break;
                }
                spans(&exporter, round, 8);
                std::thread::sleep(Duration::from_millis(5));
            }
        }
    });
    let mut arrived = false;
    for _ in 0..(ARRIVAL.as_millis() / 50) {
        let threads = by_thread(&collector.spans());
        if threads.get(&1).is_some_and(|kept| kept.len() == 3) {
            arrived = true;
            break;
        }
        std::thread::sleep(Duration::from_millis(50));
    }
    stop.send(()).unwrap();
    busy.join().unwrap();
    drop(release);
    idle.join().unwrap();
    assert!(arrived, "the idle thread's spans were sent while the other thread kept on");
}

#[test]
fn flush_and_shutdown_deliver_what_live_threads_hold() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).build().unwrap();
    let first: Vec<_> = (0..4).map(|thread| idle_thread(&exporter, thread, 5)).collect();
    spans(&exporter, 9, 2);
    assert!(exporter.handle().force_flush());
    // All there as the flush returns, without waiting for the interval.
    let threads = by_thread(&collector.spans());
    assert_eq!(threads.len(), 5);
    assert!((0..4).all(|thread| threads[&thread] == (0..5).collect()), "{threads:?}");
    assert_eq!(threads[&9], (0..2).collect());
    for (worker, release) in first {
        drop(release);
        worker.join().unwrap();
    }

    let second: Vec<_> = (10..13).map(|thread| idle_thread(&exporter, thread, 7)).collect();
    let stats = exporter.handle().shutdown();
    assert_eq!((stats.exported, stats.undelivered()), (20 + 2 + 21, 0), "{stats:?}");
    let threads = by_thread(&collector.spans());
    assert!((10..13).all(|thread| threads[&thread] == (0..7).collect()), "{threads:?}");
    for (worker, release) in second {
        drop(release);
        worker.join().unwrap();
    }
    // Closed after shutdown: refused and counted, also on a thread that still has a buffer.
    spans(&exporter, 9, 1);
    assert_eq!(exporter.handle().stats().dropped, stats.dropped + 1);
}

#[test]
fn a_full_queue_counts_every_span_dropped_from_many_threads() {
    // The backend refuses until it is opened: one batch waits to be retried and the
    // queue overflows with the spans of four threads, handed over a chunk at a time.
    let collector = Collector::scripted(vec![], Answer::Status(503, "starting", vec![]));
    let (queue, batch) = (64, 8);
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .queue_size(queue)
        .batch_size(batch)
        .build()
        .unwrap();
    // One batch first, which the sender takes and is refused, before the threads fill the
    // queue: otherwise whether the sender holds a batch yet when they are done is a race.
    spans(&exporter, 4, batch as u32);
    let deadline = std::time::Instant::now() + ARRIVAL;
    while collector.requests().is_empty() {
        assert!(std::time::Instant::now() < deadline, "the first batch is sent");
        std::thread::sleep(Duration::from_millis(5));
    }
    let per_thread = 100;
    let threads: Vec<_> = (0..4)
        .map(|thread| {
            let exporter = exporter.clone();
            std::thread::spawn(move || spans(&exporter, thread, per_thread))
        })
        .collect();
    threads.into_iter().for_each(|thread| thread.join().unwrap());
    let total = 4 * u64::from(per_thread) + batch as u64;
    let during = exporter.handle().stats();
    assert_eq!(during.exported + during.dropped + during.failed + during.pending, total);
    assert_eq!(during.pending, (queue + batch) as u64, "a full queue and the batch retried");

    collector.answer_from_now_on(Answer::Ok);
    assert!(exporter.handle().force_flush());
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.dropped), (during.pending, total - during.pending));
    // The batch taken first aside (sent once for each retry), what is kept of each
    // thread is its newest spans.
    let requests = collector.requests();
    let key = |span: &proto::Span| (int(span, "thread"), int(span, "i"));
    let retried: BTreeSet<(i64, i64)> = requests[0].spans().iter().map(key).collect();
    let kept: BTreeSet<(i64, i64)> = collector.spans().iter().map(key).collect();
    assert_eq!((retried.len(), kept.len() as u64), (batch, stats.exported));
    for thread in 0..4 {
        let newer: Vec<i64> = kept
            .iter()
            .filter(|&&(of, i)| of == thread && !retried.contains(&(of, i)))
            .map(|&(_, i)| i)
            .collect();
        let newest: Vec<i64> =
            (i64::from(per_thread) - newer.len() as i64..i64::from(per_thread)).collect();
        assert_eq!(newer, newest, "thread {thread} keeps its newest spans");
    }
}
