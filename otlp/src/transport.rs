//! One OTLP/HTTP request: POST the protobuf body, and sort the answer into accepted,
//! worth retrying, or rejected.

use std::io::Read;
use std::time::Duration;

use prost::Message;
use ureq::http::{HeaderName, HeaderValue, StatusCode};

use crate::proto::{ExportTraceServiceResponse, RpcStatus};

/// The most of an answer's body that is read; a server's explanation is short.
const MAX_ANSWER: u64 = 64 * 1024;
/// The most of a server's explanation that is shown.
const MAX_MESSAGE: usize = 512;

pub(crate) struct Transport {
    agent: ureq::Agent,
    url: String,
    /// The URL as reports show it, without its user name and password.
    shown_url: String,
    /// The user name and password with the `@` after them, as they appear in the URL.
    userinfo: Option<String>,
    headers: Vec<(HeaderName, HeaderValue)>,
}

/// How a request ended, when it did not simply succeed.
#[derive(Debug, PartialEq)]
pub(crate) enum Failure {
    /// The backend could not be reached, or answered 429 or 5xx: try again later,
    /// after `retry_after` if the server said so.
    Retry { reason: String, retry_after: Option<Duration> },
    /// The backend refused the request (another 4xx, or a redirect, which is not followed):
    /// sending it again would not help.
    Rejected { status: Option<u16>, reason: String },
}

/// An accepted request; the server may still have rejected some of its spans.
#[derive(Debug, Default, PartialEq)]
pub(crate) struct Accepted {
    pub rejected_spans: u64,
    pub message: String,
}

impl Transport {
    pub(crate) fn new(url: String, headers: Vec<(HeaderName, HeaderValue)>) -> Transport {
        let agent = ureq::Agent::config_builder()
            .http_status_as_error(false)
            // A redirect would resend the spans, and perhaps the headers, somewhere else.
            .max_redirects(0)
            .user_agent(concat!("vesk-otlp/", env!("CARGO_PKG_VERSION")))
            .build()
            .new_agent();
        let shown_url = crate::config::shown_url(&url).into_owned();
        let userinfo = crate::config::userinfo(&url)
            .filter(|range| !range.is_empty())
            .map(|range| format!("{}@", &url[range]));
        Transport { agent, url, shown_url, userinfo, headers }
    }

    /// The URL to show in reports: the user name and password in it are hidden.
    pub(crate) fn shown_url(&self) -> &str {
        &self.shown_url
    }

    /// `reason` with the URL's user name and password hidden, should the HTTP client
    /// have put the URL in its error (or the server in its answer).
    pub(crate) fn hide_userinfo(&self, reason: String) -> String {
        match &self.userinfo {
            Some(userinfo) if reason.contains(userinfo.as_str()) => {
                reason.replace(userinfo, "***@")
            }
            _ => reason,
        }
    }

    /// Sends one request body, taking at most `timeout` for all of it.
    pub(crate) fn send(&self, body: &[u8], timeout: Duration) -> Result<Accepted, Failure> {
        let mut request =
            self.agent.post(&self.url).header("content-type", "application/x-protobuf");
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
            .and_then(|value| value.trim().parse::<u64>().ok())
            .map(Duration::from_secs);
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
        other => Failure::Retry { reason: other.to_string(), retry_after: None },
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
    if status == StatusCode::TOO_MANY_REQUESTS || status.is_server_error() {
        Err(Failure::Retry { reason, retry_after })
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
            (
                500,
                None,
                true,
                rpc_status("oops"),
                Err(retry("HTTP 500 Internal Server Error: oops", None)),
            ),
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
    fn reasons_hide_the_user_name_and_password_of_the_url() {
        let url = "http://user:t0ken@collector:4318/v1/traces";
        let transport = Transport::new(url.into(), Vec::new());
        assert_eq!(transport.shown_url(), "http://***@collector:4318/v1/traces");
        // The HTTP client's own errors may hold the URL.
        let Failure::Rejected { reason, .. } =
            classify_error(ureq::Error::BadUri(format!("{url} is missing host")))
        else {
            panic!("a bad URL is not retried")
        };
        assert_eq!(
            transport.hide_userinfo(reason),
            "bad uri: http://***@collector:4318/v1/traces is missing host"
        );
        let plain = Transport::new("http://collector:4318/v1/traces".into(), Vec::new());
        assert_eq!(plain.hide_userinfo("user:t0ken@ stays".into()), "user:t0ken@ stays");
        assert_eq!(plain.shown_url(), "http://collector:4318/v1/traces");
    }

    #[test]
    fn explanations_are_one_short_line() {
        assert_eq!(clean(" a\r\nb\x1b[31m "), "a  b [31m");
        let long = "x".repeat(MAX_MESSAGE + 10);
        assert_eq!(clean(&long).chars().count(), MAX_MESSAGE + 1);
    }
}
