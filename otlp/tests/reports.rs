//! What a program's standard error says about spans that do not arrive, and about
//! `OTEL_SDK_DISABLED`: each case runs in a child process of its own (this test binary run
//! again for one test), with the exporter as the global default and its default reports.

mod support;

use std::process::Command;
use std::time::Duration;

use support::collector::{closed_port_url, Collector};

/// Set in the child process, to the name of the case it runs.
const CHILD: &str = "VESK_OTLP_REPORTS_CHILD";

/// Runs the test `case` of this binary in a child process with `env`; its standard error.
fn child(case: &str, env: &[(&str, &str)]) -> String {
    let mut command = Command::new(std::env::current_exe().unwrap());
    command.args([case, "--exact", "--include-ignored", "--nocapture", "--test-threads=1"]);
    for (name, _) in std::env::vars().filter(|(name, _)| name.starts_with("OTEL_")) {
        command.env_remove(name);
    }
    let output = command.env(CHILD, case).envs(env.iter().copied()).output().unwrap();
    let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
    assert!(output.status.success(), "the child failed: {stderr}");
    stderr
}

/// The lines of `stderr` that the exporter or the child wrote.
fn lines(stderr: &str) -> Vec<&str> {
    stderr
        .lines()
        .filter(|line| line.starts_with("vesk-otlp:") || line.starts_with("child:"))
        .collect()
}

fn in_child(case: &str) -> bool {
    std::env::var(CHILD).is_ok_and(|running| running == case)
}

#[test]
#[ignore = "run by the test that reads its output"]
fn child_unreachable() {
    if !in_child("child_unreachable") {
        return;
    }
    let guard = vesk_otlp::builder().shutdown_timeout(Duration::from_millis(500)).init().unwrap();
    for i in 0..10 {
        vesk::info_span!("unit", i).in_scope(|| ());
    }
    // The first attempt fails: that is reported at once, before the flush gives up.
    assert!(!guard.force_flush());
    eprintln!("child: flushed");
    for i in 0..10 {
        vesk::info_span!("unit", i).in_scope(|| ());
    }
    drop(guard);
    eprintln!("child: dropped the guard");
}

#[test]
fn a_failure_is_reported_at_once_in_one_line_and_the_loss_when_the_guard_is_dropped() {
    let url = closed_port_url().replace("http://", "http://user:s3cret@");
    let stderr = child("child_unreachable", &[("OTEL_EXPORTER_OTLP_ENDPOINT", &url)]);
    let lines = lines(&stderr);
    assert!(!stderr.contains("s3cret"), "{stderr}");
    let shown = format!("{}/v1/traces", url.replace("user:s3cret@", "***@"));
    assert_eq!(lines.len(), 4, "{stderr}");
    assert!(
        lines[0].starts_with(&format!("vesk-otlp: sending 10 spans to {shown} failed: "))
            && lines[0].ends_with("; retrying for up to 30 s, later failures are only counted"),
        "{}",
        lines[0]
    );
    assert_eq!(lines[1], "child: flushed");
    let summary = format!(
        "vesk-otlp: 20 spans not delivered to {shown} at shutdown (0 exported, 20 abandoned when the 0.5 s to shut down ran out); the last failure: "
    );
    assert!(lines[2].starts_with(&summary), "{}", lines[2]);
    assert_eq!(lines[3], "child: dropped the guard");
}

#[test]
#[ignore = "run by the test that reads its output"]
fn child_disabled() {
    if !in_child("child_disabled") {
        return;
    }
    let guard = vesk_otlp::init("off").unwrap();
    let again = vesk_otlp::builder().init().unwrap();
    vesk::info_span!("unit").in_scope(|| ());
    assert!(vesk::dispatch::max_level() == vesk::LevelFilter::OFF, "nothing is installed");
    vesk::dispatch::set_global_default(vesk::testing::Capture::new()).expect("no global yet");
    assert_eq!(guard.shutdown(), vesk_otlp::Stats::default());
    drop(again);
    eprintln!("child: done");
}

#[test]
fn with_the_sdk_disabled_nothing_is_installed_nor_sent_and_that_is_said_once() {
    let collector = Collector::start();
    let env = [
        ("OTEL_SDK_DISABLED", "true"),
        ("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url()),
        ("OTEL_BSP_SCHEDULE_DELAY", "not a number"),
    ];
    let stderr = child("child_disabled", &env);
    assert_eq!(
        lines(&stderr),
        ["vesk-otlp: OTEL_SDK_DISABLED is true: no spans are exported", "child: done"],
        "{stderr}"
    );
    assert!(collector.requests().is_empty());
}

#[test]
#[ignore = "run by the test that reads its output"]
fn child_warned() {
    if !in_child("child_warned") {
        return;
    }
    let guard = vesk_otlp::init("warned").unwrap();
    vesk::info_span!("unit").in_scope(|| ());
    drop(guard);
    eprintln!("child: done");
}

#[test]
fn a_value_of_the_environment_that_is_not_valid_is_warned_of_and_the_default_used() {
    let collector = Collector::start();
    let env = [
        ("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url()),
        ("OTEL_EXPORTER_OTLP_COMPRESSION", "brotli"),
        ("OTEL_BSP_MAX_QUEUE_SIZE", "-5"),
    ];
    let stderr = child("child_warned", &env);
    assert_eq!(
        lines(&stderr),
        [
            "vesk-otlp: OTEL_EXPORTER_OTLP_COMPRESSION: `brotli` is not `gzip` or `none`; ignored",
            "vesk-otlp: OTEL_BSP_MAX_QUEUE_SIZE: `-5` is not a number of spans above 0; ignored",
            "child: done",
        ],
        "{stderr}"
    );
    let requests = collector.requests();
    assert_eq!(requests.len(), 1, "delivered with the defaults, and nothing to report");
    assert_eq!(requests[0].header("content-encoding"), None);
}
