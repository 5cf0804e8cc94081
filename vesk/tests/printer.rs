//! The printing subscriber's output format.

use vesk::print::Printer;
use vesk::{event, field, span, Instrument, Level, LevelFilter};

mod support;
use support::Buffer;

fn printed(filter: LevelFilter, f: impl FnOnce()) -> String {
    let buffer = Buffer::default();
    let printer = Printer::new().with_max_level(filter).with_writer(buffer.clone());
    vesk::dispatch::with_default(printer, f);
    buffer.text()
}

#[test]
fn lines_show_level_target_nesting_and_fields() {
    let text = printed(LevelFilter::TRACE, || {
        let outer = span!(target: "shop", Level::INFO, "checkout",
            user = "ada", n = 2u8, ok = true, items = ?["tea"], total = field::Empty);
        let _outer = outer.enter();
        let inner = span!(target: "shop", Level::DEBUG, "price", item = %"tea");
        inner.in_scope(|| {
            event!(target: "shop", Level::DEBUG, return = ?Some(4));
            event!(target: "shop", Level::ERROR, error = %"no price", code = -1i32);
        });
        let _bare = span!(target: "shop", Level::TRACE, "bare");
        outer.record("total", 4u32);
        event!(target: "shop", Level::WARN, total = 4u32, "done in {} steps", 2);
        event!(target: "shop", parent: None, Level::INFO, "outside");
    });
    assert_eq!(
        text,
        concat!(
            " INFO shop: checkout{user=\"ada\" n=2 ok=true items=[\"tea\"]}\n",
            "DEBUG shop:   price{item=tea}\n",
            "DEBUG shop:     price: return=Some(4)\n",
            "ERROR shop:     price: error=no price code=-1\n",
            "TRACE shop:   bare\n",
            " INFO shop: checkout: recorded total=4\n",
            " WARN shop:   checkout: done in 2 steps total=4\n",
            " INFO shop: outside\n",
        )
    );
}

#[test]
fn filtered_levels_are_not_printed_and_async_spans_nest() {
    let text = printed(LevelFilter::INFO, || {
        let future = async {
            event!(target: "t", Level::DEBUG, "hidden");
            event!(target: "t", Level::INFO, "shown");
        }
        .instrument(span!(target: "t", Level::INFO, "task"));
        let _hidden = span!(target: "t", Level::DEBUG, "hidden_span");
        vesk::testing::block_on(future);
    });
    assert_eq!(text, " INFO t: task\n INFO t:   task: shown\n");
}

/// The busy and idle time of the `closed` line of span `name`.
fn timings(text: &str, name: &str) -> (std::time::Duration, std::time::Duration) {
    let line = text
        .lines()
        .find(|line| line.contains(&format!("{name}: closed ")))
        .unwrap_or_else(|| panic!("no closed line for {name} in:\n{text}"));
    let value = |key: &str| {
        let start = line.find(key).expect(key) + key.len();
        let word = line[start..].split(' ').next().unwrap();
        let unit = word.trim_start_matches(|c: char| c.is_ascii_digit() || c == '.');
        let number: f64 = word[..word.len() - unit.len()].parse().unwrap();
        let nanos = match unit {
            "ns" => 1.0,
            "µs" => 1e3,
            "ms" => 1e6,
            "s" => 1e9,
            other => panic!("unit {other:?} in {line}"),
        };
        std::time::Duration::from_nanos((number * nanos) as u64)
    };
    (value("time.busy="), value("time.idle="))
}

#[vesk::instrument(target = "timed")]
fn sleeps() {
    std::thread::sleep(std::time::Duration::from_millis(30));
}

#[vesk::instrument(target = "timed")]
async fn waits_once() {
    vesk::testing::yield_now().await;
}

#[test]
fn closing_spans_show_busy_and_idle_time() {
    use std::time::Duration;
    let buffer = Buffer::default();
    let printer = Printer::new().with_span_close(true).with_writer(buffer.clone());
    vesk::dispatch::with_default(printer, || {
        sleeps();
        // Pending once, then left alone for a while before the second poll.
        let mut future = Box::pin(waits_once());
        assert!(vesk::testing::poll_once(future.as_mut()).is_pending());
        std::thread::sleep(Duration::from_millis(30));
        assert!(vesk::testing::poll_once(future.as_mut()).is_ready());
    });
    let text = buffer.text();
    let (busy, idle) = timings(&text, "sleeps");
    assert!(busy >= Duration::from_millis(30) && idle < busy, "sleeps: {busy:?} {idle:?}\n{text}");
    let (busy, idle) = timings(&text, "waits_once");
    assert!(
        idle >= Duration::from_millis(30) && busy < idle,
        "waits_once: {busy:?} {idle:?}\n{text}"
    );
    assert!(
        text.starts_with(" INFO timed: sleeps\n INFO timed: sleeps: closed time.busy="),
        "{text}"
    );
    // Without the option, nothing is printed on close.
    assert_eq!(printed(LevelFilter::TRACE, sleeps), " INFO timed: sleeps\n");
}

#[test]
fn timestamps_start_each_line() {
    let buffer = Buffer::default();
    let printer = Printer::new().with_timestamps(true).with_writer(buffer.clone());
    vesk::dispatch::with_default(printer, || event!(target: "t", Level::WARN, "late"));
    let text = buffer.text();
    let (stamp, rest) = text.split_once(' ').unwrap();
    assert_eq!(rest, " WARN t: late\n");
    // 2024-05-06T12:53:20.123Z
    let shape: String = stamp.chars().map(|c| if c.is_ascii_digit() { '0' } else { c }).collect();
    assert_eq!(shape, "0000-00-00T00:00:00.000Z", "{stamp}");
}

/// Prints one event to standard error through a default printer, when run as the
/// child of `colour_follows_the_terminal_and_no_color`.
#[test]
fn colour_child() {
    if std::env::var_os("VESK_COLOUR_CHILD").is_some() {
        vesk::dispatch::with_default(Printer::new(), || event!(target: "t", Level::INFO, "hello"));
    }
}

#[test]
fn colour_follows_the_terminal_and_no_color() {
    use std::process::Command;
    let exe = std::env::current_exe().unwrap();
    let child = |no_color: Option<&str>, in_terminal: bool| {
        let args = format!("{} --exact colour_child --nocapture --test-threads=1", exe.display());
        let mut command = if in_terminal {
            // `script` runs the child on a pseudo-terminal and copies what it shows.
            let mut command = Command::new("script");
            command.args(["-qec", &args, "/dev/null"]);
            command
        } else {
            let mut command = Command::new(&exe);
            command.args(["--exact", "colour_child", "--nocapture", "--test-threads=1"]);
            command
        };
        command.env("VESK_COLOUR_CHILD", "1").env_remove("NO_COLOR");
        if let Some(value) = no_color {
            command.env("NO_COLOR", value);
        }
        let output = command.output().expect("the child runs");
        let shown = String::from_utf8_lossy(&output.stdout).into_owned()
            + &String::from_utf8_lossy(&output.stderr);
        assert!(shown.contains("INFO"), "the child printed nothing:\n{shown}");
        shown.contains("\x1b[32m INFO\x1b[0m")
    };
    assert!(!child(None, false), "a pipe gets no colour");
    assert!(child(None, true), "a terminal gets colour");
    assert!(!child(Some("1"), true), "NO_COLOR turns it off");
    assert!(child(Some(""), true), "an empty NO_COLOR does not count");
    // A writer of the program's own never gets colour unless asked.
    let buffer = Buffer::default();
    let printer = Printer::new().with_writer(buffer.clone()).with_color(vesk::print::Color::Always);
    vesk::dispatch::with_default(printer, || event!(target: "t", Level::ERROR, "red"));
    assert_eq!(buffer.text(), "\x1b[31mERROR\x1b[0m t: red\n");
}
