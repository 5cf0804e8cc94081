//! A user name and password written into the endpoint URL (`https://user:token@host/`)
//! are sent, but never shown: configuration errors, export reports and `Debug` output
//! show `***` in their place.

mod support;

use std::sync::{Arc, Mutex};

use support::collector::{Answer, Collector};
use vesk_otlp::ExportError;

/// The secret every URL below carries somewhere; it must never be shown.
const SECRET: &str = "s3cret";

#[test]
fn configuration_errors_show_endpoints_without_their_credentials() {
    let cases = [
        (
            "http://user:s3cret@collector:4318/v1/traces?x=1",
            "the endpoint `http://***@collector:4318/v1/traces?x=1` must not have a query",
        ),
        (
            "ftp://s3cret@collector",
            "the endpoint `ftp://***@collector` must start with http:// or https://",
        ),
        (
            "http://user:s3cret@[::1]:4318/?q",
            "the endpoint `http://***@[::1]:4318/?q` must not have a query",
        ),
        // The password's `/` ends the authority early: `user` would be the host and
        // `s3` its port.
        (
            "http://user:s3/cret@collector:4318",
            "the endpoint `http://***@collector:4318` has a port that is not a number",
        ),
        ("http://user:s3cret@", "the endpoint `http://***@` is not a URL"),
        (
            "user:s3cret@collector:4318",
            "the endpoint `***@collector:4318` must start with http:// or https://",
        ),
        // Without credentials the URL is shown as it is.
        (
            "http://collector/?s3cret",
            "the endpoint `http://collector/?s3cret` must not have a query",
        ),
        #[cfg(not(feature = "tls"))]
        (
            "https://user:s3cret@collector",
            "the endpoint `https://***@collector` needs the `tls` feature of vesk-otlp",
        ),
    ];
    for (url, expected) in cases {
        for builder in
            [vesk_otlp::builder().endpoint(url), vesk_otlp::builder().traces_endpoint(url)]
        {
            let error = builder.build().expect_err(url);
            assert_eq!(error.to_string(), expected);
            assert_eq!(format!("{error:?}"), format!("Config({expected:?})"));
        }
    }
}

#[test]
fn the_builders_debug_output_shows_endpoints_without_their_credentials() {
    let cases = [
        ("https://user:s3cret@collector/", "https://***@collector/"),
        ("http://s3cret@collector:4318", "http://***@collector:4318"),
        ("http://collector:4318", "http://collector:4318"),
        ("http://user:s3cret@[::1]:4318/", "http://***@[::1]:4318/"),
        ("http://user:s3 cret@collector", "http://***@collector"),
    ];
    for (url, shown) in cases {
        let base = format!("{:?}", vesk_otlp::builder().endpoint(url).header("x-key", SECRET));
        assert!(base.contains(&format!("Base({shown:?})")), "{url}: {base}");
        let traces = format!("{:?}", vesk_otlp::builder().traces_endpoint(url));
        assert!(traces.contains(&format!("Traces({shown:?})")), "{url}: {traces}");
        for shown in [base, traces] {
            assert!(!shown.contains(SECRET) && !shown.contains("s3 cret"), "{url}: {shown}");
        }
    }
}

#[test]
fn export_reports_show_the_endpoint_without_its_credentials_which_are_still_sent() {
    // Host, the credentials put in the URL, what the backend answers, and the
    // Authorization header it should get (basic authentication of `user:password`).
    let cases = [
        (
            "127.0.0.1",
            "user:s3cret@",
            "no access for user:s3cret@ here",
            Some("Basic dXNlcjpzM2NyZXQ="),
        ),
        ("127.0.0.1", "s3cret@", "no access for s3cret@ here", Some("Basic czNjcmV0Og==")),
        (
            "[::1]",
            "user:s3cret@",
            "no access for user:s3cret@ here",
            Some("Basic dXNlcjpzM2NyZXQ="),
        ),
        ("127.0.0.1", "", "no access", None),
        ("[::1]", "", "no access", None),
    ];
    for (host, userinfo, answer, authorization) in cases {
        let collector = Collector::scripted_at(host, vec![], Answer::Status(401, answer, vec![]));
        let address = collector.url().strip_prefix("http://").unwrap();
        let errors = Arc::new(Mutex::new(Vec::<ExportError>::new()));
        let sink = errors.clone();
        let exporter = vesk_otlp::builder()
            .endpoint(format!("http://{userinfo}{address}"))
            .on_error(move |error| sink.lock().unwrap().push(error.clone()))
            .build()
            .unwrap();
        vesk::dispatch::with_default(&exporter, || vesk::info_span!("unit").in_scope(|| ()));
        assert!(exporter.handle().force_flush());

        let requests = collector.requests();
        assert_eq!(requests.len(), 1, "{host} {userinfo}");
        assert_eq!(requests[0].header("authorization"), authorization, "sent as given");
        let errors = errors.lock().unwrap();
        let [error] = &errors[..] else { panic!("one report: {errors:?}") };
        let shown = match userinfo {
            "" => format!("http://{address}/v1/traces"),
            _ => format!("http://***@{address}/v1/traces"),
        };
        assert_eq!(error.url(), shown);
        let reason = match userinfo {
            "" => "HTTP 401 Unauthorized: no access".to_string(),
            _ => "HTTP 401 Unauthorized: no access for ***@ here".to_string(),
        };
        assert_eq!(error.reason(), reason);
        // What is printed to standard error without a handler.
        assert_eq!(
            error.to_string(),
            format!(
                "{shown} refused 1 spans: {reason}; not retried, later refusals are only counted"
            )
        );
        let debug = format!("{error:?}");
        assert!(!debug.contains(SECRET) && debug.contains(&shown), "{debug}");
    }
}
