//! `vesk::print::init` in a program of its own (this test binary, run again as a child):
//! the filter comes from `VESK_LOG`, else `RUST_LOG`, else errors only; the colour from
//! `NO_COLOR` and `CLICOLOR_FORCE` for a standard error that is a pipe.

use std::process::Command;

const CHILD: &str = "VESK_PRINT_INIT_CHILD";

#[vesk::instrument(level = "debug", ret)]
fn work(n: u32) -> u32 {
    vesk::warn!("halfway");
    n + 1
}

/// The child's program: what a `main` with `vesk::print::init()` does.
#[test]
fn child_program() {
    if std::env::var_os(CHILD).is_none() {
        return;
    }
    if let Err(error) = vesk::print::init() {
        eprintln!("init failed: {error}");
        return;
    }
    vesk::error!("an error");
    work(1);
}

fn run(vars: &[(&str, &str)]) -> String {
    let mut command = Command::new(std::env::current_exe().expect("the test binary"));
    command.args(["child_program", "--exact", "--nocapture", "--test-threads=1"]);
    for name in ["VESK_LOG", "RUST_LOG", "NO_COLOR", "CLICOLOR_FORCE", "TERM"] {
        command.env_remove(name);
    }
    command.env(CHILD, "1").envs(vars.iter().copied());
    let output = command.output().expect("the child runs");
    assert!(output.status.success(), "{vars:?}: {output:?}");
    String::from_utf8(output.stderr).expect("UTF-8")
}

#[test]
fn init_reads_vesk_log_then_rust_log_with_a_quiet_default() {
    let error = "ERROR print_init: an error\n";
    let warn = " WARN print_init:   work: halfway\n";
    let all =
        format!("{error}DEBUG print_init: work{{n=1}}\n{warn}DEBUG print_init:   work: return=2\n");
    let refused = "init failed: VESK_LOG: invalid filter directive `app[x]=debug`: span and \
                   field filters (`target[span{field=value}]=level`) are not supported: \
                   expected `target=level`, a target or a level\n";
    let cases: &[(&[(&str, &str)], String)] = &[
        (&[], error.to_string()),
        (&[("VESK_LOG", "debug")], all.clone()),
        (&[("RUST_LOG", "debug")], all.clone()),
        (&[("VESK_LOG", "error"), ("RUST_LOG", "debug")], error.to_string()),
        (&[("VESK_LOG", " "), ("RUST_LOG", "print_init=debug")], all.clone()),
        // `work`'s span is at debug: a warn directive leaves its event without its span.
        (&[("VESK_LOG", "warn")], format!("{error} WARN print_init: halfway\n")),
        (&[("VESK_LOG", "info,app[x]=debug")], refused.to_string()),
        (
            &[("RUST_LOG", "info/retr(y|ies)")],
            "init failed: RUST_LOG: invalid filter directive `info/retr(y|ies)`: message \
             filters (`directives/regex`) are not supported: expected `target=level`, a target \
             or a level\n"
                .to_string(),
        ),
    ];
    for (vars, expected) in cases {
        assert_eq!(run(vars), *expected, "{vars:?}");
    }
}

#[test]
fn colour_is_forced_into_a_pipe_unless_no_color_is_set() {
    let plain = "ERROR print_init: an error\n";
    let coloured = "\x1b[31mERROR\x1b[0m print_init: an error\n";
    let cases: &[(&[(&str, &str)], &str)] = &[
        (&[], plain),
        (&[("CLICOLOR_FORCE", "1")], coloured),
        (&[("CLICOLOR_FORCE", "0")], plain),
        (&[("CLICOLOR_FORCE", "1"), ("TERM", "dumb")], coloured),
        (&[("CLICOLOR_FORCE", "1"), ("NO_COLOR", "1")], plain),
    ];
    for (vars, expected) in cases {
        assert_eq!(run(vars), *expected, "{vars:?}");
    }
}
