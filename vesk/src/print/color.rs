//! Whether the printer colours its levels, and how.

use std::ffi::{OsStr, OsString};

use crate::Level;

/// Whether a [`Printer`](super::Printer) writes its levels in colour.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub enum Color {
    /// Decided by the output and the environment, as command-line tools do. For standard
    /// error: never when `NO_COLOR` is set (to anything but the empty string), always
    /// when `CLICOLOR_FORCE` is set (to anything but `0` or the empty string; also into a
    /// file or a pipe), never when `TERM` is `dumb`, and otherwise when standard error is
    /// a terminal. Never for a writer given with
    /// [`with_writer`](super::Printer::with_writer).
    #[default]
    Auto,
    /// Always in colour.
    Always,
    /// Never in colour.
    Never,
}

/// The environment variables that decide [`Color::Auto`].
#[derive(Clone, Debug, Default)]
pub(crate) struct ColorEnv {
    pub(crate) no_color: Option<OsString>,
    pub(crate) clicolor_force: Option<OsString>,
    pub(crate) term: Option<OsString>,
}

impl ColorEnv {
    pub(crate) fn from_process() -> ColorEnv {
        ColorEnv {
            no_color: std::env::var_os("NO_COLOR"),
            clicolor_force: std::env::var_os("CLICOLOR_FORCE"),
            term: std::env::var_os("TERM"),
        }
    }
}

impl Color {
    /// Decides for a printer: `to_stderr` tells whether its output is standard error,
    /// `terminal` whether standard error is a terminal.
    pub(crate) fn resolve(self, to_stderr: bool, terminal: bool, env: &ColorEnv) -> bool {
        let set = |value: &Option<OsString>| value.as_deref().is_some_and(|v| !v.is_empty());
        match self {
            Color::Always => true,
            Color::Never => false,
            Color::Auto if !to_stderr || set(&env.no_color) => false,
            Color::Auto
                if set(&env.clicolor_force)
                    && env.clicolor_force.as_deref() != Some(OsStr::new("0")) =>
            {
                true
            }
            Color::Auto => terminal && env.term.as_deref() != Some(OsStr::new("dumb")),
        }
    }
}

/// The escape sequence that starts `level`'s colour.
pub(crate) fn start(level: Level) -> &'static str {
    match level {
        Level::TRACE => "\x1b[35m",
        Level::DEBUG => "\x1b[34m",
        Level::INFO => "\x1b[32m",
        Level::WARN => "\x1b[33m",
        _ => "\x1b[31m",
    }
}

/// The escape sequence that ends a colour.
pub(crate) const RESET: &str = "\x1b[0m";

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn auto_follows_the_output_and_the_environment() {
        let env = |no_color: Option<&str>, force: Option<&str>, term: Option<&str>| ColorEnv {
            no_color: no_color.map(OsString::from),
            clicolor_force: force.map(OsString::from),
            term: term.map(OsString::from),
        };
        let plain = env(None, None, Some("xterm-256color"));
        // (choice, to stderr, stderr a terminal, environment, coloured)
        let cases = [
            (Color::Auto, true, true, plain.clone(), true),
            (Color::Auto, true, false, plain.clone(), false), // a file or a pipe
            (Color::Auto, false, true, plain.clone(), false), // a writer of the program's
            (Color::Auto, true, true, env(None, None, None), true),
            (Color::Auto, true, true, env(Some(""), None, None), true), // empty: unset
            (Color::Auto, true, true, env(Some("1"), None, None), false),
            (Color::Auto, true, true, env(None, None, Some("dumb")), false),
            (Color::Auto, true, false, env(None, Some("1"), None), true), // forced into a pipe
            (Color::Auto, true, true, env(None, Some("1"), Some("dumb")), true),
            (Color::Auto, true, false, env(None, Some("0"), None), false),
            (Color::Auto, true, false, env(None, Some(""), None), false),
            (Color::Auto, true, false, env(Some("1"), Some("1"), None), false), // NO_COLOR wins
            (Color::Auto, false, false, env(None, Some("1"), None), false),
            (Color::Never, true, true, plain.clone(), false),
            (Color::Never, true, true, env(None, Some("1"), None), false),
            (Color::Always, false, false, env(Some("1"), None, Some("dumb")), true),
        ];
        for (choice, to_stderr, terminal, env, expected) in cases {
            assert_eq!(
                choice.resolve(to_stderr, terminal, &env),
                expected,
                "{choice:?} to_stderr={to_stderr} terminal={terminal} {env:?}"
            );
        }
    }
}
