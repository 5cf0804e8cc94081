//! A new program built against the packaged crates only: `vesk` with its features, its
//! attribute, the printer from the environment, JSON lines, the exporter sending to a
//! stand-in collector on a loopback port, and `vesk` 0.2 (a copy of the package at the next
//! semver-incompatible version, with its own `vesk-macros`) beside it in one graph.

use std::io::{BufRead, BufReader, Read, Write};
use std::net::TcpListener;

#[vesk::instrument(err, fields(kind = "first"))]
fn first(n: u32) -> Result<u32, String> {
    if n == 0 {
        return Err("zero".into());
    }
    Ok(n + 1)
}

#[next::instrument(crate = next, ret)]
fn second(n: u32) -> u32 {
    n * 2
}

#[vesk::instrument]
async fn fetch(id: u64) -> u64 {
    id * 2
}

fn main() {
    // Both versions' attributes expand, each into calls of its own runtime.
    let captured = vesk::testing::capture(|| {
        assert_eq!(first(1), Ok(2));
        assert!(first(0).is_err());
        assert_eq!(second(4), 8); // a span of the other version: not seen here
    });
    assert_eq!(captured.span_names(), ["first", "first"]);
    let spans = captured.spans_named("first");
    spans[0].assert_field("n", 1u32).assert_field("kind", "first");
    spans[1].events()[0].assert_field_display("error", "zero");
    let captured = next::testing::capture(|| assert_eq!(second(21), 42));
    captured.span("second").assert_field("n", 21u32).events()[0].assert_field_debug("return", "42");

    // JSON lines (feature `json`).
    let path =
        std::env::temp_dir().join(format!("vesk-release-check-{}.jsonl", std::process::id()));
    let lines = vesk::json::JsonLines::new().with_writer(std::fs::File::create(&path).unwrap());
    vesk::dispatch::with_default(lines, || vesk::testing::block_on(fetch(21)));
    let json = std::fs::read_to_string(&path).unwrap();
    std::fs::remove_file(&path).unwrap();
    let _: Vec<serde_json::Value> =
        json.lines().map(|line| serde_json::from_str(line).unwrap()).collect();

    // The exporter, to a collector that answers every request with 200.
    let collector = TcpListener::bind("127.0.0.1:0").unwrap();
    let endpoint = format!("http://{}", collector.local_addr().unwrap());
    let server = std::thread::spawn(move || {
        let (stream, _) = collector.accept().unwrap();
        let mut reader = BufReader::new(stream);
        let mut length = 0;
        loop {
            let mut line = String::new();
            reader.read_line(&mut line).unwrap();
            let lower = line.to_ascii_lowercase();
            if let Some(value) = lower.strip_prefix("content-length:") {
                length = value.trim().parse().unwrap();
            }
            if line == "\r\n" || line.is_empty() {
                break;
            }
        }
        let mut body = vec![0; length];
        reader.read_exact(&mut body).unwrap();
        let mut stream = reader.into_inner();
        stream
            .write_all(b"HTTP/1.1 200 OK\r\ncontent-length: 0\r\nconnection: close\r\n\r\n")
            .unwrap();
        body.len()
    });
    let exporter =
        vesk_otlp::builder().service_name("release-check").endpoint(endpoint).build().unwrap();
    let handle = exporter.handle();
    vesk::dispatch::with_default(exporter, || first(7).unwrap());
    let stats = handle.shutdown();
    assert_eq!((stats.exported, stats.undelivered()), (1, 0), "{stats:?}");
    assert!(server.join().unwrap() > 0);

    // The printer from VESK_LOG, then a line of each version.
    vesk::print::init().unwrap();
    first(0).unwrap_err();
    println!("release check: the packaged crates work");
}
