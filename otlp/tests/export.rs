//! What reaches the collector: instrumented code runs with the exporter as its
//! subscriber, and the stand-in collector decodes the OTLP requests.

mod support;

use std::collections::HashMap;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use support::collector::{attribute, Collector};
use vesk::filter::Filter;
use vesk::{field, Instrument, Level, LevelFilter, Span};
use vesk_otlp::proto::{self, Value};
use vesk_otlp::Exporter;

#[derive(Debug)]
struct Order {
    id: u64,
}

#[vesk::instrument(ret)]
fn price(item: &str, quantity: u32, discount: f64, gift: bool, order: &Order) -> u64 {
    vesk::debug!(order = order.id, "pricing");
    quantity as u64 * 3
}

#[vesk::instrument(err(Debug))]
fn reserve(item: &str) -> Result<(), String> {
    match item {
        "mango" => Err(format!("no {item} in stock")),
        _ => Ok(()),
    }
}

#[vesk::instrument(fields(total = field::Empty, big = u64::MAX, signed = -5i64))]
async fn checkout(user: &str, items: Vec<&'static str>) -> u64 {
    let mut total = 0;
    for item in &items {
        total += price(item, 2, 0.5, true, &Order { id: 7 });
        let _ = reserve(item);
        vesk::testing::yield_now().await;
    }
    Span::current().record("total", total);
    vesk::warn!(slow = true, "checkout took a while");
    total
}

fn exporter(collector: &Collector) -> Exporter {
    vesk_otlp::builder()
        .service_name("shop")
        .endpoint(collector.url())
        .build()
        .expect("an exporter")
}

fn now() -> u64 {
    SystemTime::now().duration_since(UNIX_EPOCH).unwrap().as_nanos() as u64
}

fn by_name(spans: &[proto::Span]) -> HashMap<String, Vec<proto::Span>> {
    let mut named: HashMap<String, Vec<proto::Span>> = HashMap::new();
    for span in spans {
        named.entry(span.name.clone()).or_default().push(span.clone());
    }
    named
}

#[test]
fn a_trace_keeps_its_shape_fields_events_and_errors() {
    let collector = Collector::start();
    let exporter = exporter(&collector);
    let before = now();
    let total = vesk::dispatch::with_default(exporter.clone(), || {
        vesk::testing::block_on(checkout("ada", vec!["tea", "mango"]))
    });
    assert_eq!(total, 12);
    assert!(exporter.handle().force_flush());
    let after = now();

    let requests = collector.requests();
    let request = &requests[0];
    assert_eq!(request.path, "/v1/traces");
    assert_eq!(request.header("content-type"), Some("application/x-protobuf"));
    let agent = format!("vesk-otlp/{}", env!("CARGO_PKG_VERSION"));
    assert_eq!(request.header("user-agent"), Some(agent.as_str()));
    assert_eq!(request.header("content-encoding"), None, "not compressed by default");
    let resource_spans = &request.body.resource_spans[0];
    let resource = &resource_spans.resource.as_ref().unwrap().attributes;
    assert_eq!(attribute(resource, "service.name"), Some(&Value::StringValue("shop".into())));
    let pid = std::process::id().into();
    assert_eq!(attribute(resource, "process.pid"), Some(&Value::IntValue(pid)));
    let sdk = ["vesk", "rust", env!("CARGO_PKG_VERSION")];
    for (key, value) in ["name", "language", "version"].iter().zip(sdk) {
        let key = format!("telemetry.sdk.{key}");
        assert_eq!(attribute(resource, &key), Some(&Value::StringValue(value.into())), "{key}");
    }
    let scope = resource_spans.scope_spans[0].scope.as_ref().unwrap();
    assert_eq!((scope.name.as_str(), scope.version.as_str()), ("vesk", env!("CARGO_PKG_VERSION")));

    let spans = collector.spans();
    let named = by_name(&spans);
    assert_eq!(spans.len(), 5, "{:?}", spans.iter().map(|s| &s.name).collect::<Vec<_>>());
    let checkout = &named["checkout"][0];
    assert_eq!((named["price"].len(), named["reserve"].len()), (2, 2));

    // One trace; the root has no parent and every other span hangs under it.
    assert_eq!(checkout.trace_id.len(), 16);
    assert_ne!(checkout.trace_id, vec![0; 16]);
    assert!(checkout.parent_span_id.is_empty());
    let mut span_ids: Vec<&Vec<u8>> = spans.iter().map(|s| &s.span_id).collect();
    span_ids.sort();
    span_ids.dedup();
    assert_eq!(span_ids.len(), 5, "span ids are unique");
    for span in spans.iter().filter(|s| s.name != "checkout") {
        assert_eq!(span.trace_id, checkout.trace_id, "{} is in the trace", span.name);
        assert_eq!(span.parent_span_id, checkout.span_id, "{} is a child of checkout", span.name);
        assert_eq!(span.span_id.len(), 8);
    }
    for span in &spans {
        assert!(
            before <= span.start_time_unix_nano
                && span.start_time_unix_nano <= span.end_time_unix_nano
        );
        assert!(span.end_time_unix_nano <= after, "{} ends before the flush", span.name);
        assert_eq!(span.kind, proto::SPAN_KIND_INTERNAL);
    }
    assert!(named["price"][0].end_time_unix_nano <= named["price"][1].start_time_unix_nano);

    // Typed fields, including one recorded later and integers beyond i64.
    let attrs = &checkout.attributes;
    assert_eq!(attribute(attrs, "user"), Some(&Value::StringValue("ada".into())));
    assert_eq!(attribute(attrs, "items"), Some(&Value::StringValue("[\"tea\", \"mango\"]".into())));
    assert_eq!(attribute(attrs, "total"), Some(&Value::IntValue(12)));
    assert_eq!(attribute(attrs, "big"), Some(&Value::StringValue(u64::MAX.to_string())));
    assert_eq!(attribute(attrs, "signed"), Some(&Value::IntValue(-5)));
    let function = Value::StringValue("export::checkout".into());
    assert_eq!(attribute(attrs, "code.function.name"), Some(&function));
    assert_eq!(attribute(attrs, "code.file.path"), Some(&Value::StringValue(file!().into())));
    assert!(
        matches!(attribute(attrs, "code.line.number"), Some(Value::IntValue(line)) if *line > 0)
    );
    for old in ["code.namespace", "code.filepath", "code.lineno"] {
        assert_eq!(attribute(attrs, old), None, "the deprecated {old}");
    }
    assert_eq!(attribute(attrs, "vesk.level"), Some(&Value::StringValue("INFO".into())));
    let price = &named["price"][0].attributes;
    assert_eq!(attribute(price, "item"), Some(&Value::StringValue("tea".into())));
    assert_eq!(attribute(price, "quantity"), Some(&Value::IntValue(2)));
    assert_eq!(attribute(price, "discount"), Some(&Value::DoubleValue(0.5)));
    assert_eq!(attribute(price, "gift"), Some(&Value::BoolValue(true)));
    assert_eq!(attribute(price, "order"), Some(&Value::StringValue("Order { id: 7 }".into())));

    // Events: named by their message, or by what they report without one.
    let events: Vec<&str> = named["price"][0].events.iter().map(|e| e.name.as_str()).collect();
    assert_eq!(events.len(), 2);
    assert_eq!(events[0], "pricing");
    assert_eq!(
        attribute(&named["price"][0].events[0].attributes, "order"),
        Some(&Value::IntValue(7))
    );
    assert_eq!(events[1], "return", "the `ret` event");
    assert_eq!(
        attribute(&named["price"][0].events[1].attributes, "return"),
        Some(&Value::StringValue("6".into()))
    );
    let warning = &checkout.events[0];
    assert_eq!(warning.name, "checkout took a while");
    assert_eq!(attribute(&warning.attributes, "slow"), Some(&Value::BoolValue(true)));
    assert_eq!(
        attribute(&warning.attributes, "vesk.level"),
        Some(&Value::StringValue("WARN".into()))
    );
    assert!(checkout.status.is_none(), "a WARN event is no error, and success sets no status");

    // `err`: the failed call's span has the error status with the error's text.
    let failed: Vec<_> = named["reserve"].iter().filter(|s| s.status.is_some()).collect();
    assert_eq!(failed.len(), 1);
    let status = failed[0].status.as_ref().unwrap();
    assert_eq!(
        (status.code, status.message.as_str()),
        (proto::STATUS_CODE_ERROR, "\"no mango in stock\"")
    );
    let exception = &failed[0].events[0];
    assert_eq!(exception.name, "exception");
    assert_eq!(
        attribute(&exception.attributes, "exception.message"),
        Some(&Value::StringValue("\"no mango in stock\"".into()))
    );
    assert!(named["reserve"].iter().any(|s| s.status.is_none()), "the other call succeeded");
}

#[test]
fn roots_start_traces_and_links_and_threads_keep_their_place() {
    let collector = Collector::start();
    let exporter = exporter(&collector);
    vesk::dispatch::with_default(exporter.clone(), || {
        let cause = vesk::info_span!("enqueue");
        let job = vesk::info_span!(parent: None, "job");
        job.follows_from(&cause);
        let worker = {
            let exporter = exporter.clone();
            let job = job.clone();
            // Made here, entered and closed on another thread, with a child made there.
            let handle = vesk::info_span!(parent: &job, "handle");
            std::thread::spawn(move || {
                vesk::dispatch::with_default(exporter, || {
                    let entered = handle.entered();
                    vesk::info_span!("step").in_scope(|| vesk::info!("stepping"));
                    drop(entered);
                })
            })
        };
        worker.join().unwrap();
        let polled = async { vesk::info_span!("in_future").in_scope(|| ()) }
            .instrument(vesk::info_span!(parent: &job, "future"));
        vesk::testing::block_on(polled);
    });
    assert!(exporter.handle().force_flush());

    let named = by_name(&collector.spans());
    let one = |name: &str| named[name][0].clone();
    let (enqueue, job) = (one("enqueue"), one("job"));
    assert_ne!(enqueue.trace_id, job.trace_id, "`parent: None` starts a new trace");
    assert!(job.parent_span_id.is_empty());
    assert_eq!(job.links.len(), 1);
    assert_eq!(
        (&job.links[0].trace_id, &job.links[0].span_id),
        (&enqueue.trace_id, &enqueue.span_id)
    );
    for (child, parent) in
        [("handle", "job"), ("step", "handle"), ("future", "job"), ("in_future", "future")]
    {
        let (child, parent) = (one(child), one(parent));
        assert_eq!(child.trace_id, job.trace_id, "{} is in the job's trace", child.name);
        assert_eq!(
            child.parent_span_id, parent.span_id,
            "{} is a child of {}",
            child.name, parent.name
        );
    }
    assert_eq!(one("step").events[0].name, "stepping");
}

#[test]
fn the_level_filter_leaves_out_spans_and_events_and_keeps_the_tree() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .max_level(LevelFilter::INFO)
        .build()
        .unwrap();
    vesk::dispatch::with_default(exporter.clone(), || {
        let outer = vesk::info_span!("outer");
        let _outer = outer.enter();
        let hidden = vesk::span!(Level::DEBUG, "hidden");
        let _hidden = hidden.enter();
        vesk::debug!("left out");
        vesk::info_span!("inner").in_scope(|| vesk::info!("kept"));
    });
    assert!(exporter.handle().force_flush());
    let named = by_name(&collector.spans());
    assert_eq!(named.len(), 2, "{:?}", named.keys());
    assert_eq!(named["inner"][0].parent_span_id, named["outer"][0].span_id);
    assert!(named["outer"][0].events.is_empty());
    assert_eq!(named["inner"][0].events[0].name, "kept");
}

#[test]
fn filter_directives_choose_by_target_and_keep_the_tree() {
    let collector = Collector::start();
    let filter: Filter = "info,shop::db=debug,noisy=off".parse().unwrap();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).filter(filter).build().unwrap();
    vesk::dispatch::with_default(exporter.clone(), || {
        let request = vesk::info_span!(target: "shop::http", "request");
        let _request = request.enter();
        // `shop::http` has the default, `info`: this span is left out, its child is kept.
        vesk::debug_span!(target: "shop::http", "parse").in_scope(|| {
            vesk::debug_span!(target: "shop::db", "query").in_scope(|| {
                vesk::debug!(target: "shop::db::rows", "rows read");
                vesk::error!(target: "noisy", "not even errors");
                vesk::trace!(target: "shop::db", "too fine");
            });
        });
        vesk::trace_span!(target: "shop::db::pool", "checkout").in_scope(|| ());
        vesk::error_span!(target: "noisy::inner", "loud").in_scope(|| ());
        vesk::warn_span!(target: "shopping", "not shop").in_scope(|| ());
    });
    assert!(exporter.handle().force_flush());
    let named = by_name(&collector.spans());
    let mut names: Vec<&str> = named.keys().map(String::as_str).collect();
    names.sort_unstable();
    assert_eq!(names, ["not shop", "query", "request"]);
    assert_eq!(named["query"][0].parent_span_id, named["request"][0].span_id);
    let events: Vec<&str> = named["query"][0].events.iter().map(|e| e.name.as_str()).collect();
    assert_eq!(events, ["rows read"]);

    // Call sites learn what the directives turn off without asking each time.
    let dispatch = vesk::Dispatch::from(&exporter);
    let subscriber = dispatch.subscriber();
    assert_eq!(subscriber.max_level_hint(), Some(LevelFilter::DEBUG));
    for (target, level) in [
        ("shop::db::pool", LevelFilter::DEBUG),
        ("shop::http", LevelFilter::INFO),
        ("noisy::inner", LevelFilter::OFF),
    ] {
        assert_eq!(subscriber.target_max_level(target), Some(level), "{target}");
    }
}

#[test]
fn a_wrong_directive_is_an_error_that_names_it() {
    fn build(directives: &str) -> Result<Exporter, vesk_otlp::Error> {
        let filter: Filter = directives.parse()?;
        vesk_otlp::builder().endpoint("http://127.0.0.1:9").filter(filter).build()
    }
    let error = build("info,shop=loud").unwrap_err();
    assert_eq!(
        error.to_string(),
        "invalid filter directive `shop=loud`: expected a level after `=`: \
         trace, debug, info, warn, error or off"
    );
    assert!(std::error::Error::source(&error).is_some());
}

#[test]
fn spans_are_sent_in_batches_without_a_flush() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder().endpoint(collector.url()).batch_size(100).build().unwrap();
    vesk::dispatch::with_default(exporter.clone(), || {
        for i in 0..250u32 {
            vesk::info_span!("unit", i = i).in_scope(|| ());
        }
    });
    // Two full batches go at once, the rest within the export interval.
    let spans = collector.wait_for_spans(250, Duration::from_secs(10));
    assert_eq!(spans.len(), 250);
    let sizes: Vec<usize> = collector.requests().iter().map(|r| r.spans().len()).collect();
    assert!(sizes.iter().all(|&size| size <= 100), "{sizes:?}");
    // The collector has the last batch before its answer reaches the exporter.
    assert!(exporter.handle().force_flush());
    let stats = exporter.handle().stats();
    assert_eq!((stats.exported, stats.undelivered()), (250, 0));
}

#[test]
fn headers_from_the_builder_are_sent() {
    let collector = Collector::start();
    let exporter = vesk_otlp::builder()
        .endpoint(collector.url())
        .header("Authorization", "Bearer token")
        .header("x-tenant", "shop")
        .build()
        .unwrap();
    vesk::dispatch::with_default(exporter.clone(), || vesk::info_span!("one").in_scope(|| ()));
    assert!(exporter.handle().force_flush());
    let request = &collector.requests()[0];
    assert_eq!(request.header("authorization"), Some("Bearer token"));
    assert_eq!(request.header("x-tenant"), Some("shop"));
    assert!(request.header("user-agent").is_some_and(|agent| agent.starts_with("vesk-otlp/")));
}

#[derive(Debug)]
struct Shelf;

#[vesk::instrument(skip(self))]
impl Shelf {
    fn stock(&self, item: &str) -> usize {
        item.len()
    }
}

#[test]
fn a_function_of_an_instrumented_block_is_named_in_full() {
    let collector = Collector::start();
    let exporter = exporter(&collector);
    vesk::dispatch::with_default(exporter.clone(), || {
        Shelf.stock("tea");
        price("tea", 1, 0.0, false, &Order { id: 1 });
    });
    assert!(exporter.handle().force_flush());
    let named = by_name(&collector.spans());
    let stock = &named["stock"][0].attributes;
    let full = Value::StringValue("export::Shelf::stock".into());
    assert_eq!(attribute(stock, "code.function.name"), Some(&full));
    // A function on its own: its module path and its span's name.
    let plain = Value::StringValue("export::price".into());
    assert_eq!(attribute(&named["price"][0].attributes, "code.function.name"), Some(&plain));
}
