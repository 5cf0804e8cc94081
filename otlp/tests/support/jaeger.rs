//! A real Jaeger for the integration tests, on loopback ports only.
//!
//! The binary comes from `tools/jaeger/build.sh`, named by `VESK_JAEGER_BIN` (the script
//! `tools/jaeger/test.sh` sets it). Each instance gets a config file that puts every
//! listener on a free loopback port, is waited for through its health endpoint with a
//! bounded wait, and is stopped by its process id when dropped, also when a test fails.
//! Each pid is also written to the file `VESK_JAEGER_PIDS`, so that the test script can
//! stop whatever a killed test process left behind.

#![allow(dead_code)] // each test file uses a part of it

use std::fs;
use std::io::Write as _;
use std::net::TcpListener;
use std::path::PathBuf;
use std::process::{Child, Command, Stdio};
use std::time::{Duration, Instant};

use serde_json::Value;

/// How long Jaeger may take to answer its health check.
const STARTUP: Duration = Duration::from_secs(30);

pub struct Jaeger {
    child: Option<Child>,
    dir: PathBuf,
    /// The base URL to send OTLP/HTTP to.
    pub otlp: String,
    /// The base URL of the query API.
    pub query: String,
}

/// A loopback port that was free a moment ago.
pub fn free_port() -> u16 {
    TcpListener::bind("127.0.0.1:0").unwrap().local_addr().unwrap().port()
}

fn config(otlp: u16, health: u16, query_http: u16, query_grpc: u16) -> String {
    format!(
        r#"service:
  extensions: [jaeger_storage, jaeger_query, healthcheckv2]
  pipelines:
    traces:
      receivers: [otlp]
      processors: [batch]
      exporters: [jaeger_storage_exporter]
  telemetry:
    metrics:
      level: none
    logs:
      level: warn
extensions:
  healthcheckv2:
    use_v2: true
    http:
      endpoint: 127.0.0.1:{health}
  jaeger_query:
    storage:
      traces: memory_store
    http:
      endpoint: 127.0.0.1:{query_http}
    grpc:
      endpoint: 127.0.0.1:{query_grpc}
  jaeger_storage:
    backends:
      memory_store:
        memory:
          max_traces: 100000
receivers:
  otlp:
    protocols:
      http:
        endpoint: 127.0.0.1:{otlp}
processors:
  batch:
    timeout: 100ms
exporters:
  jaeger_storage_exporter:
    trace_storage: memory_store
"#
    )
}

fn get(url: &str) -> Result<String, String> {
    let agent = ureq::Agent::config_builder()
        .timeout_global(Some(Duration::from_secs(5)))
        .build()
        .new_agent();
    let mut response = agent.get(url).call().map_err(|e| e.to_string())?;
    response.body_mut().read_to_string().map_err(|e| e.to_string())
}

impl Jaeger {
    /// A Jaeger on free ports.
    pub fn start() -> Jaeger {
        Jaeger::start_with_otlp_port(free_port())
    }

    /// A Jaeger that receives OTLP on `otlp_port`, for a program that was already
    /// sending there.
    pub fn start_with_otlp_port(otlp_port: u16) -> Jaeger {
        let binary = std::env::var("VESK_JAEGER_BIN").expect(
            "VESK_JAEGER_BIN names the Jaeger binary; run these tests with tools/jaeger/test.sh",
        );
        // Another program may take a port between our check and Jaeger's bind: try again.
        let mut last_log = String::new();
        for attempt in 0..3 {
            let (health, query_http, query_grpc) = (free_port(), free_port(), free_port());
            let dir = std::env::temp_dir()
                .join(format!("vesk-jaeger-{}-{otlp_port}-{attempt}", std::process::id()));
            fs::create_dir_all(&dir).unwrap();
            let config_path = dir.join("config.yaml");
            fs::write(&config_path, config(otlp_port, health, query_http, query_grpc)).unwrap();
            let log = fs::File::create(dir.join("jaeger.log")).unwrap();
            let child = Command::new(&binary)
                .arg("--config")
                .arg(&config_path)
                .current_dir(&dir)
                .stdin(Stdio::null())
                .stdout(log.try_clone().unwrap())
                .stderr(log)
                .spawn()
                .expect("Jaeger starts");
            if let Ok(file) = std::env::var("VESK_JAEGER_PIDS") {
                if let Ok(mut pids) = fs::OpenOptions::new().append(true).create(true).open(file) {
                    let _ = writeln!(pids, "{}", child.id());
                }
            }
            let mut jaeger = Jaeger {
                child: Some(child),
                dir,
                otlp: format!("http://127.0.0.1:{otlp_port}"),
                query: format!("http://127.0.0.1:{query_http}"),
            };
            let until = Instant::now() + STARTUP;
            while Instant::now() < until {
                if get(&format!("http://127.0.0.1:{health}/status")).is_ok() {
                    return jaeger;
                }
                if let Some(status) =
                    jaeger.child.as_mut().and_then(|c| c.try_wait().ok().flatten())
                {
                    last_log = format!("exited with {status}: {}", jaeger.log());
                    break;
                }
                std::thread::sleep(Duration::from_millis(50));
            }
            if last_log.is_empty() {
                last_log = format!("no answer within {STARTUP:?}: {}", jaeger.log());
            }
            jaeger.kill();
        }
        panic!("Jaeger did not start: {last_log}");
    }

    fn log(&self) -> String {
        fs::read_to_string(self.dir.join("jaeger.log")).unwrap_or_default()
    }

    /// Stops Jaeger at once (SIGKILL to its pid), as a crash would.
    pub fn kill(&mut self) {
        if let Some(mut child) = self.child.take() {
            let _ = child.kill();
            let _ = child.wait();
        }
    }

    /// A query API answer as JSON.
    pub fn api(&self, path: &str) -> Value {
        let text =
            get(&format!("{}{path}", self.query)).unwrap_or_else(|e| panic!("GET {path}: {e}"));
        serde_json::from_str(&text).unwrap_or_else(|e| panic!("GET {path}: {e}: {text}"))
    }

    /// The traces of `service`.
    pub fn traces(&self, service: &str) -> Vec<Value> {
        let answer = self.api(&format!("/api/traces?service={service}&limit=10000&lookback=2h"));
        answer["data"].as_array().cloned().unwrap_or_default()
    }

    /// Waits (at most `limit`) until `service` has `count` spans in all, and returns them.
    pub fn wait_for_spans(&self, service: &str, count: usize, limit: Duration) -> Vec<Value> {
        let until = Instant::now() + limit;
        loop {
            let spans: Vec<Value> = self
                .traces(service)
                .iter()
                .flat_map(|trace| trace["spans"].as_array().cloned().unwrap_or_default())
                .collect();
            if spans.len() >= count || Instant::now() >= until {
                return spans;
            }
            std::thread::sleep(Duration::from_millis(100));
        }
    }
}

impl Drop for Jaeger {
    fn drop(&mut self) {
        self.kill();
        let _ = fs::remove_dir_all(&self.dir);
    }
}

/// A span as Jaeger's query API shows it.
pub trait JaegerSpan {
    fn name(&self) -> &str;
    fn id(&self) -> &str;
    /// The span ids of its references of `kind` (`CHILD_OF`, `FOLLOWS_FROM`).
    fn refs(&self, kind: &str) -> Vec<&str>;
    /// A tag's type and value.
    fn tag(&self, key: &str) -> Option<(&str, &Value)>;
    /// The fields of its logs (span events), each as (key, type, value).
    fn logs(&self) -> Vec<Vec<(&str, &str, &Value)>>;
}

impl JaegerSpan for Value {
    fn name(&self) -> &str {
        self["operationName"].as_str().unwrap_or_default()
    }

    fn id(&self) -> &str {
        self["spanID"].as_str().unwrap_or_default()
    }

    fn refs(&self, kind: &str) -> Vec<&str> {
        self["references"]
            .as_array()
            .into_iter()
            .flatten()
            .filter(|r| r["refType"] == kind)
            .filter_map(|r| r["spanID"].as_str())
            .collect()
    }

    fn tag(&self, key: &str) -> Option<(&str, &Value)> {
        let tags = self["tags"].as_array()?;
        let tag = tags.iter().find(|t| t["key"] == key)?;
        Some((tag["type"].as_str()?, &tag["value"]))
    }

    fn logs(&self) -> Vec<Vec<(&str, &str, &Value)>> {
        self["logs"]
            .as_array()
            .into_iter()
            .flatten()
            .map(|log| {
                log["fields"]
                    .as_array()
                    .into_iter()
                    .flatten()
                    .map(|f| {
                        (
                            f["key"].as_str().unwrap_or(""),
                            f["type"].as_str().unwrap_or(""),
                            &f["value"],
                        )
                    })
                    .collect()
            })
            .collect()
    }
}
