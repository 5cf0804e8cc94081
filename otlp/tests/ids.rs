//! One span, three outputs: the printer with its ids on, the JSON lines and the exporter
//! show the same trace and span ids, read from the one record the store keeps.

mod support;

use std::io::Write;
use std::sync::{Arc, Mutex};
use std::time::Duration;

use support::collector::Collector;
use vesk::fanout::Fanout;
use vesk::json::JsonLines;
use vesk::print::Printer;

/// A writer whose bytes the test reads afterwards.
#[derive(Clone, Default)]
struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Write for Buffer {
    fn write(&mut self, bytes: &[u8]) -> std::io::Result<usize> {
        self.0.lock().unwrap().extend_from_slice(bytes);
        Ok(bytes.len())
    }
    fn flush(&mut self) -> std::io::Result<()> {
        Ok(())
    }
}

impl Buffer {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).unwrap()
    }
}

#[vesk::instrument]
fn fetch(id: u64) -> u64 {
    vesk::info!("fetched");
    id
}

#[vesk::instrument]
fn handle(id: u64) -> u64 {
    fetch(id)
}

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|byte| format!("{byte:02x}")).collect()
}

/// The value of `key=` in a printed line.
fn printed<'a>(line: &'a str, key: &str) -> &'a str {
    let start = line.find(&format!("{key}=")).unwrap_or_else(|| panic!("no {key} in {line}"));
    line[start + key.len() + 1..].split(' ').next().unwrap()
}

#[test]
fn the_printer_the_json_lines_and_the_exporter_show_the_same_ids() {
    let collector = Collector::start();
    let exporter =
        vesk_otlp::builder().service_name("ids").endpoint(collector.url()).build().unwrap();
    let (printed_text, json_text) = (Buffer::default(), Buffer::default());
    let all = Fanout::new(exporter.clone())
        .and(Printer::new().with_ids(true).with_writer(printed_text.clone()))
        .and(JsonLines::new().with_span_close(true).with_writer(json_text.clone()));
    vesk::dispatch::with_default(all, || handle(7));
    assert!(exporter.handle().force_flush());
    let exported = collector.wait_for_spans(2, Duration::from_secs(10));
    let span = |name: &str| exported.iter().find(|span| span.name == name).unwrap().clone();
    let (outer, inner) = (span("handle"), span("fetch"));
    assert_eq!(inner.trace_id, outer.trace_id, "one trace");
    assert_eq!(inner.parent_span_id, outer.span_id);
    assert_ne!(inner.span_id, outer.span_id);

    // The printer: a line for each span and for the event, each with its span's ids.
    let lines = printed_text.text();
    let lines: Vec<&str> = lines.lines().collect();
    assert_eq!(lines.len(), 3, "{lines:?}");
    for (line, span) in [(lines[0], &outer), (lines[1], &inner), (lines[2], &inner)] {
        assert_eq!(printed(line, "trace_id"), hex(&span.trace_id), "{line}");
        assert_eq!(printed(line, "span_id"), hex(&span.span_id), "{line}");
    }
    assert!(lines[2].contains("fetch: fetched"), "{}", lines[2]);

    // The JSON lines: the event in `fetch`, then `fetch` and `handle` closing.
    let objects: Vec<serde_json::Value> =
        json_text.text().lines().map(|line| serde_json::from_str(line).unwrap()).collect();
    assert_eq!(objects.len(), 3, "{objects:?}");
    for (object, span) in [(&objects[0], &inner), (&objects[1], &inner), (&objects[2], &outer)] {
        assert_eq!(object["trace_id"], hex(&span.trace_id), "{object}");
        assert_eq!(object["span_id"], hex(&span.span_id), "{object}");
    }
    assert_eq!(objects[0]["message"], "fetched");
    assert_eq!(objects[2]["span"]["name"], "handle");
}
