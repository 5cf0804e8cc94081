//! Whether the printer colours its levels, and how.

use std::ffi::OsStr;

use crate::Level;

/// Whether a [`Printer`](super::Printer) writes its levels in colour.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub enum Color {
    /// In colour when the printer writes to standard error and that is a
    /// terminal, and the environment variable `NO_COLOR` is unset or empty; never
    /// for a writer given with [`with_writer`](super::Printer::with_writer).
    #[default]
    Auto,
    /// Always in colour.
    Always,
    /// Never in colour.
    Never,
}

impl Color {
    /// Decides for a printer: `to_terminal` tells whether its output is standard
    /// error on a terminal, `no_color` is the value of `NO_COLOR`.
    pub(crate) fn resolve(self, to_terminal: bool, no_color: Option<&OsStr>) -> bool {
        match self {
            Color::Always => true,
            Color::Never => false,
            Color::Auto => to_terminal && no_color.map_or(true, OsStr::is_empty),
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
    fn auto_colours_only_a_terminal_without_no_color() {
        let set = Some(OsStr::new("1"));
        let empty = Some(OsStr::new(""));
        let cases = [
            (Color::Auto, true, None, true),
            (Color::Auto, true, empty, true), // an empty NO_COLOR does not count
            (Color::Auto, true, set, false),
            (Color::Auto, false, None, false), // a file or a pipe
            (Color::Never, true, None, false),
            (Color::Always, false, set, true),
        ];
        for (choice, to_terminal, no_color, expected) in cases {
            assert_eq!(
                choice.resolve(to_terminal, no_color),
                expected,
                "{choice:?} to_terminal={to_terminal} NO_COLOR={no_color:?}"
            );
        }
    }
}
