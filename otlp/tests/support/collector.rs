//! A stand-in OTLP collector on a loopback port: it decodes every request it gets and
//! answers from a script, so that tests see exactly what was sent and can make the
//! backend fail on purpose.

#![allow(dead_code)] // each test file uses a part of it

use std::collections::VecDeque;
use std::io::Read as _;
use std::net::TcpListener;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::{Arc, Mutex};
use std::thread::JoinHandle;
use std::time::{Duration, Instant};

use prost::Message;
use vesk_otlp::proto::{self, ExportTraceServiceRequest, Value};

/// How the collector answers a request.
#[derive(Clone, Debug)]
pub enum Answer {
    /// 200 with an empty body.
    Ok,
    /// This status, with a plain-text body and optional headers.
    Status(u16, &'static str, Vec<(&'static str, &'static str)>),
    /// 200 with a protobuf partial success.
    Partial(i64, &'static str),
}

/// One request as the collector received it (a gzip body decompressed).
#[derive(Clone, Debug)]
pub struct Received {
    pub path: String,
    pub headers: Vec<(String, String)>,
    pub body: ExportTraceServiceRequest,
    /// When it came in.
    pub at: Instant,
}

impl Received {
    pub fn header(&self, name: &str) -> Option<&str> {
        self.headers
            .iter()
            .find(|(key, _)| key.eq_ignore_ascii_case(name))
            .map(|(_, value)| value.as_str())
    }

    pub fn spans(&self) -> Vec<proto::Span> {
        self.body
            .resource_spans
            .iter()
            .flat_map(|r| &r.scope_spans)
            .flat_map(|s| s.spans.clone())
            .collect()
    }
}

pub struct Collector {
    url: String,
    received: Arc<Mutex<Vec<Received>>>,
    /// Answers to give, in order; once empty, every request gets `after`.
    script: Arc<Mutex<(VecDeque<Answer>, Answer)>>,
    stop: Arc<AtomicBool>,
    thread: Option<JoinHandle<()>>,
}

impl Collector {
    /// A collector that accepts everything.
    pub fn start() -> Collector {
        Collector::scripted(Vec::new(), Answer::Ok)
    }

    /// A collector that gives `first` answers in order, then always `after`.
    pub fn scripted(first: Vec<Answer>, after: Answer) -> Collector {
        Collector::scripted_at("127.0.0.1", first, after)
    }

    /// The same on a loopback address of choice (`127.0.0.1` or `[::1]`).
    pub fn scripted_at(host: &str, first: Vec<Answer>, after: Answer) -> Collector {
        let server = tiny_http::Server::http(format!("{host}:0")).expect("a loopback port");
        let address = server.server_addr().to_ip().expect("an IP address");
        let received = Arc::new(Mutex::new(Vec::new()));
        let script = Arc::new(Mutex::new((VecDeque::from(first), after)));
        let stop = Arc::new(AtomicBool::new(false));
        let thread = {
            let (received, script, stop) = (received.clone(), script.clone(), stop.clone());
            std::thread::spawn(move || {
                while !stop.load(Ordering::Relaxed) {
                    let Ok(Some(mut request)) = server.recv_timeout(Duration::from_millis(20))
                    else {
                        continue;
                    };
                    let at = Instant::now();
                    let mut body = Vec::new();
                    request.as_reader().read_to_end(&mut body).expect("a request body");
                    let headers: Vec<(String, String)> = request
                        .headers()
                        .iter()
                        .map(|h| (h.field.as_str().to_string(), h.value.as_str().to_string()))
                        .collect();
                    let gzip = headers.iter().any(|(name, value)| {
                        name.eq_ignore_ascii_case("content-encoding") && value == "gzip"
                    });
                    if gzip {
                        let mut decoded = Vec::new();
                        flate2::read::GzDecoder::new(&body[..])
                            .read_to_end(&mut decoded)
                            .expect("a gzip body");
                        body = decoded;
                    }
                    received.lock().unwrap().push(Received {
                        path: request.url().to_string(),
                        headers,
                        body: ExportTraceServiceRequest::decode(&body[..])
                            .expect("a protobuf request"),
                        at,
                    });
                    let answer = {
                        let mut script = script.lock().unwrap();
                        let after = script.1.clone();
                        script.0.pop_front().unwrap_or(after)
                    };
                    let _ = request.respond(response(answer));
                }
            })
        };
        Collector { url: format!("http://{address}"), received, script, stop, thread: Some(thread) }
    }

    /// The base URL, as for `Builder::endpoint`.
    pub fn url(&self) -> &str {
        &self.url
    }

    /// From now on, answer every request with `answer`.
    pub fn answer_from_now_on(&self, answer: Answer) {
        let mut script = self.script.lock().unwrap();
        script.0.clear();
        script.1 = answer;
    }

    pub fn requests(&self) -> Vec<Received> {
        self.received.lock().unwrap().clone()
    }

    /// Every span of every request, in the order received.
    pub fn spans(&self) -> Vec<proto::Span> {
        self.requests().iter().flat_map(Received::spans).collect()
    }

    /// Waits (at most `limit`) until `count` spans have come in.
    pub fn wait_for_spans(&self, count: usize, limit: Duration) -> Vec<proto::Span> {
        let until = Instant::now() + limit;
        loop {
            let spans = self.spans();
            if spans.len() >= count || Instant::now() >= until {
                return spans;
            }
            std::thread::sleep(Duration::from_millis(10));
        }
    }
}

impl Drop for Collector {
    fn drop(&mut self) {
        self.stop.store(true, Ordering::Relaxed);
        if let Some(thread) = self.thread.take() {
            let _ = thread.join();
        }
    }
}

fn response(answer: Answer) -> tiny_http::Response<std::io::Cursor<Vec<u8>>> {
    let header = |name: &str, value: &str| {
        tiny_http::Header::from_bytes(name.as_bytes(), value.as_bytes()).unwrap()
    };
    match answer {
        Answer::Ok => tiny_http::Response::from_data(Vec::new()),
        Answer::Status(status, text, headers) => {
            let mut response =
                tiny_http::Response::from_data(text.as_bytes().to_vec()).with_status_code(status);
            for (name, value) in headers {
                response = response.with_header(header(name, value));
            }
            response.with_header(header("Content-Type", "text/plain"))
        }
        Answer::Partial(rejected, message) => {
            let body = proto::ExportTraceServiceResponse {
                partial_success: Some(proto::ExportTracePartialSuccess {
                    rejected_spans: rejected,
                    error_message: message.into(),
                }),
            };
            tiny_http::Response::from_data(body.encode_to_vec())
                .with_header(header("Content-Type", "application/x-protobuf"))
        }
    }
}

/// A loopback address where nothing listens (the port was free a moment ago).
pub fn closed_port_url() -> String {
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    let port = listener.local_addr().unwrap().port();
    drop(listener);
    format!("http://127.0.0.1:{port}")
}

/// A backend that accepts connections and never answers.
pub struct Silent {
    pub url: String,
    _listener: TcpListener,
}

pub fn silent_backend() -> Silent {
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    let url = format!("http://127.0.0.1:{}", listener.local_addr().unwrap().port());
    // Connections wait in the listen backlog: the client connects, sends, and waits.
    Silent { url, _listener: listener }
}

/// The value of attribute `key`.
pub fn attribute<'a>(attributes: &'a [proto::KeyValue], key: &str) -> Option<&'a Value> {
    attributes
        .iter()
        .find(|a| a.key == key)
        .and_then(|a| a.value.as_ref())
        .and_then(|v| v.value.as_ref())
}

/// A backend that reads the first `hang_ups` requests whole and then closes the connection
/// without answering, as a collector that goes down at that moment would, and answers 200
/// to the later ones. It keeps every request it read.
pub struct HangUp {
    pub url: String,
    requests: Arc<Mutex<Vec<ExportTraceServiceRequest>>>,
    stop: Arc<AtomicBool>,
    thread: Option<JoinHandle<()>>,
}

impl HangUp {
    pub fn start(hang_ups: usize) -> HangUp {
        let listener = TcpListener::bind("127.0.0.1:0").unwrap();
        let url = format!("http://{}", listener.local_addr().unwrap());
        let requests = Arc::new(Mutex::new(Vec::new()));
        let stop = Arc::new(AtomicBool::new(false));
        let thread = {
            let (requests, stop) = (requests.clone(), stop.clone());
            std::thread::spawn(move || {
                for stream in listener.incoming() {
                    if stop.load(Ordering::Relaxed) {
                        return;
                    }
                    let Ok(mut stream) = stream else { continue };
                    let _ = stream.set_read_timeout(Some(Duration::from_secs(5)));
                    // One connection may carry several requests.
                    while let Some(body) = read_request(&mut stream) {
                        let mut requests = requests.lock().unwrap();
                        requests.push(ExportTraceServiceRequest::decode(&body[..]).unwrap());
                        if requests.len() <= hang_ups {
                            break;
                        }
                        let ok = "HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n";
                        if std::io::Write::write_all(&mut stream, ok.as_bytes()).is_err() {
                            break;
                        }
                    }
                }
            })
        };
        HangUp { url, requests, stop, thread: Some(thread) }
    }

    pub fn requests(&self) -> Vec<ExportTraceServiceRequest> {
        self.requests.lock().unwrap().clone()
    }
}

impl Drop for HangUp {
    fn drop(&mut self) {
        self.stop.store(true, Ordering::Relaxed);
        // Wakes the thread from `accept`.
        let _ = std::net::TcpStream::connect(self.url.trim_start_matches("http://"));
        if let Some(thread) = self.thread.take() {
            let _ = thread.join();
        }
    }
}

/// The body of the next HTTP request on `stream`, or `None` once it closes.
fn read_request(stream: &mut std::net::TcpStream) -> Option<Vec<u8>> {
    let mut head = Vec::new();
    let mut byte = [0u8];
    while !head.ends_with(b"\r\n\r\n") {
        if stream.read(&mut byte).ok()? == 0 {
            return None;
        }
        head.push(byte[0]);
    }
    let head = String::from_utf8_lossy(&head).to_ascii_lowercase();
    let length = head
        .lines()
        .find_map(|line| line.strip_prefix("content-length:"))
        .and_then(|value| value.trim().parse::<usize>().ok())?;
    let mut body = vec![0; length];
    stream.read_exact(&mut body).ok()?;
    Some(body)
}
