//! One OTLP/HTTP request: POST the protobuf body (gzip-compressed if so configured), and
//! sort the answer into accepted, worth retrying, or rejected.

use std::io::{Read, Write as _};
use std::time::{Duration, SystemTime};

use prost::Message;
use ureq::http::{HeaderName, HeaderValue, StatusCode};

use crate::config::Compression;
use crate::proto::{ExportTraceServiceResponse, RpcStatus};

/// The most of an answer's body that is read; a server's explanation is short.
const MAX_ANSWER: u64 = 64 * 1024;
/// The most of a server's explanation that is shown.
const MAX_MESSAGE: usize = 512;

pub(crate) struct Transport {
    agent: ureq::Agent,
    url: String,
    headers: Vec<(HeaderName, HeaderValue)>,
    compression: Compression,
    /// The compressed body of the batch being sent, kept to reuse its memory.
    compressed: Vec<u8>,
}

/// How a request ended, when it did not simply succeed.
#[derive(Debug, PartialEq)]
pub(crate) enum Failure {
    /// The backend could not be reached, or answered 429, 502, 503 or 504: try again
    /// later, after `retry_after` if the server said so. `maybe_received`: the request was
    /// sent but no answer came, so the backend may have it already.
    Retry { reason: String, retry_after: Option<Duration>, maybe_received: bool },
    /// The backend refused the request (another status, or a redirect, which is not
    /// followed): sending it again would not help.
    Rejected { status: Option<u16>, reason: String },
}

/// An accepted request; the server may still have rejected some of its spans.
#[derive(Debug, Default, PartialEq)]
pub(crate) struct Accepted {
    pub rejected_spans: u64,
    pub message: String,
}

impl Transport {
    pub(crate) fn new(
        url: String,
        headers: Vec<(HeaderName, HeaderValue)>,
        compression: Compression,
    ) -> Transport {
        let agent = ureq::Agent::config_builder()
            .http_status_as_error(false)
            // A redirect would resend the spans, and perhaps the headers, somewhere else.
            .max_redirects(0)
            .user_agent(concat!("vesk-otlp/", env!("CARGO_PKG_VERSION")))
            .build()
            .new_agent();
        Transport { agent, url, headers, compression, compressed: Vec::new() }
    }

    /// Makes the body of a batch's requests out of its encoding, once for all its
    /// attempts: compressed, when so configured.
    pub(crate) fn prepare(&mut self, encoded: &[u8]) {
        if self.compression == Compression::Gzip {
            self.compressed.clear();
            let buffer = std::mem::take(&mut self.compressed);
            let mut encoder = flate2::write::GzEncoder::new(buffer, flate2::Compression::fast());
            // Writing into memory cannot fail.
            let _ = encoder.write_all(encoded);
            self.compressed = encoder.finish().unwrap_or_default();
        }
    }

    /// The body that goes with a batch's `encoded` request.
    fn body<'a>(&'a self, encoded: &'a [u8]) -> &'a [u8] {
        match self.compression {
            Compression::Gzip => &self.compressed,
            _ => encoded,
        }
    }

    /// Sends the request of a batch (its `encoded` request, made ready by
    /// [`prepare`](Transport::prepare)), taking at most `timeout` for all of it.
    pub(crate) fn send(&self, encoded: &[u8], timeout: Duration) -> Result<Accepted, Failure> {
        let body = self.body(encoded);
        let mut request =
            self.agent.post(&self.url).header("content-type", "application/x-protobuf");
        if self.compression == Compression::Gzip {
            request = request.header("content-encoding", "gzip");
        }
        for (name, value) in &self.headers {
            request = request.header(name, value);
        }
        let response = request.config().timeout_global(Some(timeout)).build().send(body);
        let mut response = match response {
            Ok(response) => response,
            Err(error) => return Err(classify_error(error)),
        };
        let status = response.status();
        let retry_after = response
            .headers()
            .get("retry-after")
            .and_then(|value| value.to_str().ok())
            .and_then(|value| retry_after(value, SystemTime::now()));
        let protobuf = response
            .headers()
            .get("content-type")
            .and_then(|value| value.to_str().ok())
            .is_some_and(|value| value.starts_with("application/x-protobuf"));
        let mut answer = Vec::new();
        // A broken answer body is no reason to resend accepted spans: read what comes.
        let _ = response.body_mut().as_reader().take(MAX_ANSWER).read_to_end(&mut answer);
        classify_answer(status, retry_after, protobuf, &answer)
    }
}

/// The pause a `Retry-After` value asks for: a number of seconds, or an HTTP date.
fn retry_after(value: &str, now: SystemTime) -> Option<Duration> {
    let value = value.trim();
    match value.parse::<u64>() {
        Ok(seconds) => Some(Duration::from_secs(seconds)),
        Err(_) => {
            let at = httpdate::parse_http_date(value).ok()?;
            Some(at.duration_since(now).unwrap_or(Duration::ZERO))
        }
    }
}

/// Whether an error of `kind` means that no connection was made.
fn not_connected(kind: std::io::ErrorKind) -> bool {
    use std::io::ErrorKind::*;
    matches!(kind, ConnectionRefused | AddrNotAvailable | NetworkUnreachable | HostUnreachable)
}

fn classify_error(error: ureq::Error) -> Failure {
    use ureq::Error;
    match error {
        Error::BadUri(_)
        | Error::Http(_)
        | Error::RequireHttpsOnly(_)
        | Error::TlsRequired
        | Error::InvalidProxyUrl
        | Error::TooManyRedirects
        | Error::RedirectFailed => Failure::Rejected { status: None, reason: error.to_string() },
        // Nothing was sent: no connection was made.
        Error::ConnectionFailed | Error::HostNotFound => {
            Failure::Retry { reason: error.to_string(), retry_after: None, maybe_received: false }
        }
        Error::Io(ref io) if not_connected(io.kind()) => {
            Failure::Retry { reason: error.to_string(), retry_after: None, maybe_received: false }
        }
        // The connection broke or timed out, perhaps once the request was sent.
        other => {
            Failure::Retry { reason: other.to_string(), retry_after: None, maybe_received: true }
        }
    }
}

/// Sorts an answer by its status; the body explains a failure or a partial success.
pub(crate) fn classify_answer(
    status: StatusCode,
    retry_after: Option<Duration>,
    protobuf: bool,
    body: &[u8],
) -> Result<Accepted, Failure> {
    if status.is_success() {
        let answer = if protobuf {
            ExportTraceServiceResponse::decode(body).ok().and_then(|answer| answer.partial_success)
        } else {
            None
        };
        return Ok(answer.map_or_else(Accepted::default, |partial| Accepted {
            rejected_spans: partial.rejected_spans.max(0) as u64,
            message: clean(&partial.error_message),
        }));
    }
    let explanation = explanation(protobuf, body);
    let reason = match explanation.is_empty() {
        true => format!("HTTP {status}"),
        false => format!("HTTP {status}: {explanation}"),
    };
    // Overloaded, or a gateway that could not reach the backend: worth another try. An
    // internal error or a refusal would fail again the same way.
    let busy = [429, 502, 503, 504];
    if busy.contains(&status.as_u16()) {
        Err(Failure::Retry { reason, retry_after, maybe_received: false })
    } else {
        Err(Failure::Rejected { status: Some(status.as_u16()), reason })
    }
}

/// The server's explanation: the message of a `google.rpc.Status`, or the body's text.
fn explanation(protobuf: bool, body: &[u8]) -> String {
    if protobuf {
        if let Ok(status) = RpcStatus::decode(body) {
            return clean(&status.message);
        }
    }
    clean(&String::from_utf8_lossy(body))
}

/// One line of at most [`MAX_MESSAGE`] characters, without control characters: the text
/// comes from the network and is shown on a terminal.
fn clean(text: &str) -> String {
    let mut line: String = text
        .trim()
        .chars()
        .map(|c| if c.is_control() { ' ' } else { c })
        .take(MAX_MESSAGE)
        .collect();
    if text.trim().chars().count() > MAX_MESSAGE {
        line.push('…');
    }
    line
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::proto::ExportTracePartialSuccess;

    /// Status, retry-after seconds, protobuf body or not, body, and the expected result.
    type Case = (u16, Option<u64>, bool, Vec<u8>, Result<Accepted, Failure>);

    fn rpc_status(message: &str) -> Vec<u8> {
        RpcStatus { code: 3, message: message.into() }.encode_to_vec()
    }

    #[test]
    fn answers_are_sorted_by_status() {
        let retry = |reason: &str, after: Option<u64>| Failure::Retry {
            reason: reason.into(),
            retry_after: after.map(Duration::from_secs),
            maybe_received: false,
        };
        let rejected = |status: u16, reason: &str| Failure::Rejected {
            status: Some(status),
            reason: reason.into(),
        };
        let cases: Vec<Case> = vec![
            (200, None, false, vec![], Ok(Accepted::default())),
            (202, None, true, vec![], Ok(Accepted::default())),
            (429, Some(3), false, vec![], Err(retry("HTTP 429 Too Many Requests", Some(3)))),
            (
                503,
                None,
                false,
                b"busy\n".to_vec(),
                Err(retry("HTTP 503 Service Unavailable: busy", None)),
            ),
            (502, None, false, vec![], Err(retry("HTTP 502 Bad Gateway", None))),
            (504, Some(0), false, vec![], Err(retry("HTTP 504 Gateway Timeout", Some(0)))),
            (
                500,
                None,
                true,
                rpc_status("oops"),
                Err(rejected(500, "HTTP 500 Internal Server Error: oops")),
            ),
            (501, None, false, vec![], Err(rejected(501, "HTTP 501 Not Implemented"))),
            (
                404,
                None,
                false,
                b"404 page not found".to_vec(),
                Err(rejected(404, "HTTP 404 Not Found: 404 page not found")),
            ),
            (
                400,
                None,
                true,
                rpc_status("bad span id"),
                Err(rejected(400, "HTTP 400 Bad Request: bad span id")),
            ),
            (301, None, false, vec![], Err(rejected(301, "HTTP 301 Moved Permanently"))),
        ];
        for (status, after, protobuf, body, expected) in cases {
            let status = StatusCode::from_u16(status).unwrap();
            let retry_after = after.map(Duration::from_secs);
            assert_eq!(classify_answer(status, retry_after, protobuf, &body), expected, "{status}");
        }
    }

    #[test]
    fn a_partial_success_counts_the_rejected_spans() {
        let body = ExportTraceServiceResponse {
            partial_success: Some(ExportTracePartialSuccess {
                rejected_spans: 2,
                error_message: "too old".into(),
            }),
        }
        .encode_to_vec();
        let accepted = classify_answer(StatusCode::OK, None, true, &body).unwrap();
        assert_eq!(accepted, Accepted { rejected_spans: 2, message: "too old".into() });
    }

    #[test]
    fn retry_after_is_seconds_or_a_date() {
        let now = httpdate::parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT").unwrap();
        let cases = [
            ("120", Some(Duration::from_secs(120))),
            (" 0 ", Some(Duration::ZERO)),
            ("Sun, 06 Nov 1994 08:50:07 GMT", Some(Duration::from_secs(30))),
            ("Sun, 06 Nov 1994 08:00:00 GMT", Some(Duration::ZERO)),
            ("soon", None),
            ("-1", None),
        ];
        for (value, expected) in cases {
            assert_eq!(retry_after(value, now), expected, "{value}");
        }
    }

    #[test]
    fn connection_failures_say_whether_the_request_may_have_arrived() {
        let arrived = |error| match classify_error(error) {
            Failure::Retry { maybe_received, .. } => Some(maybe_received),
            Failure::Rejected { .. } => None,
        };
        assert_eq!(arrived(ureq::Error::ConnectionFailed), Some(false));
        assert_eq!(arrived(ureq::Error::HostNotFound), Some(false));
        let refused = std::io::Error::from(std::io::ErrorKind::ConnectionRefused);
        assert_eq!(arrived(ureq::Error::Io(refused)), Some(false));
        let reset = std::io::Error::from(std::io::ErrorKind::ConnectionReset);
        assert_eq!(arrived(ureq::Error::Io(reset)), Some(true));
        assert_eq!(arrived(ureq::Error::Timeout(ureq::Timeout::Global)), Some(true));
        assert_eq!(arrived(ureq::Error::BadUri("x".into())), None);
    }

    #[test]
    fn gzip_bodies_decompress_to_the_encoding() {
        use std::io::Read as _;
        let encoded: Vec<u8> = (0..2000u32).flat_map(|n| n.to_le_bytes()).collect();
        let mut transport = Transport::new("http://h/".into(), Vec::new(), Compression::Gzip);
        transport.prepare(&encoded);
        let body = transport.body(&encoded).to_vec();
        assert!(body.len() < encoded.len() / 2, "compressed to {} bytes", body.len());
        let mut decoded = Vec::new();
        flate2::read::GzDecoder::new(&body[..]).read_to_end(&mut decoded).unwrap();
        assert_eq!(decoded, encoded);
        let mut plain = Transport::new("http://h/".into(), Vec::new(), Compression::None);
        plain.prepare(&encoded);
        assert_eq!(plain.body(&encoded), &encoded[..]);
    }

    #[test]
    fn explanations_are_one_short_line() {
        assert_eq!(clean(" a\r\nb\x1b[31m "), "a  b [31m");
        let long = "x".repeat(MAX_MESSAGE + 10);
        assert_eq!(clean(&long).chars().count(), MAX_MESSAGE + 1);
    }
}
