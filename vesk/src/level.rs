//! Verbosity levels of spans and events, and filters over them.

use core::fmt;
use core::str::FromStr;

/// How important a span or an event is.
///
/// Levels are ordered by severity: `TRACE < DEBUG < INFO < WARN < ERROR`.
///
/// ```
/// use vesk::Level;
/// assert!(Level::TRACE < Level::ERROR);
/// assert_eq!(Level::WARN.as_str(), "WARN");
/// assert_eq!("debug".parse::<Level>(), Ok(Level::DEBUG));
/// ```
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Level(u8);

impl Level {
    /// The most verbose level: fine-grained detail.
    pub const TRACE: Level = Level(0);
    /// Information useful while debugging.
    pub const DEBUG: Level = Level(1);
    /// Ordinary information about what the program does.
    pub const INFO: Level = Level(2);
    /// Something unexpected that the program can cope with.
    pub const WARN: Level = Level(3);
    /// A failure.
    pub const ERROR: Level = Level(4);

    /// The upper-case name of the level, such as `"INFO"`.
    pub const fn as_str(self) -> &'static str {
        match self.0 {
            0 => "TRACE",
            1 => "DEBUG",
            2 => "INFO",
            3 => "WARN",
            _ => "ERROR",
        }
    }

    /// The severity rank, `0` for `TRACE` to `4` for `ERROR`.
    pub(crate) const fn rank(self) -> u8 {
        self.0
    }
}

impl fmt::Debug for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Level::{}", self.as_str())
    }
}

impl fmt::Display for Level {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.pad(self.as_str())
    }
}

/// The error of parsing a [`Level`] or [`LevelFilter`] from text.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct ParseLevelError(());

impl fmt::Display for ParseLevelError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(
            "expected one of \"trace\", \"debug\", \"info\", \"warn\", \"error\" or \"off\"",
        )
    }
}

impl std::error::Error for ParseLevelError {}

impl FromStr for Level {
    type Err = ParseLevelError;

    /// Parses a level name, ignoring ASCII case.
    fn from_str(s: &str) -> Result<Level, ParseLevelError> {
        [Level::TRACE, Level::DEBUG, Level::INFO, Level::WARN, Level::ERROR]
            .into_iter()
            .find(|level| level.as_str().eq_ignore_ascii_case(s))
            .ok_or(ParseLevelError(()))
    }
}

/// The most verbose level that is let through, or [`LevelFilter::OFF`] for none.
///
/// `LevelFilter::INFO` lets `INFO`, `WARN` and `ERROR` through and holds back
/// `DEBUG` and `TRACE`.
///
/// ```
/// use vesk::{Level, LevelFilter};
/// assert!(LevelFilter::INFO.allows(Level::WARN));
/// assert!(!LevelFilter::INFO.allows(Level::DEBUG));
/// assert!(!LevelFilter::OFF.allows(Level::ERROR));
/// assert_eq!(LevelFilter::from(Level::DEBUG), LevelFilter::DEBUG);
/// ```
#[derive(Clone, Copy, PartialEq, Eq, Hash)]
pub struct LevelFilter(u8);

impl LevelFilter {
    /// Lets every level through.
    pub const TRACE: LevelFilter = LevelFilter(0);
    /// Lets `DEBUG` and more severe levels through.
    pub const DEBUG: LevelFilter = LevelFilter(1);
    /// Lets `INFO` and more severe levels through.
    pub const INFO: LevelFilter = LevelFilter(2);
    /// Lets `WARN` and `ERROR` through.
    pub const WARN: LevelFilter = LevelFilter(3);
    /// Lets only `ERROR` through.
    pub const ERROR: LevelFilter = LevelFilter(4);
    /// Lets nothing through.
    pub const OFF: LevelFilter = LevelFilter(5);

    /// Whether a span or event at `level` passes this filter.
    #[inline]
    pub const fn allows(self, level: Level) -> bool {
        level.rank() >= self.0
    }

    /// The most verbose level let through, or `None` for [`LevelFilter::OFF`].
    pub const fn level(self) -> Option<Level> {
        if self.0 < 5 {
            Some(Level(self.0))
        } else {
            None
        }
    }

    /// The filter that lets through whatever both filters let through.
    pub const fn intersect(self, other: LevelFilter) -> LevelFilter {
        if self.0 > other.0 {
            self
        } else {
            other
        }
    }

    /// The filter that lets through whatever either filter lets through.
    pub const fn union(self, other: LevelFilter) -> LevelFilter {
        if self.0 < other.0 {
            self
        } else {
            other
        }
    }

    pub(crate) const fn threshold(self) -> u8 {
        self.0
    }

    pub(crate) const fn from_threshold(threshold: u8) -> LevelFilter {
        LevelFilter(if threshold > 5 { 5 } else { threshold })
    }

    /// The upper-case name of the filter, such as `"INFO"` or `"OFF"`.
    pub const fn as_str(self) -> &'static str {
        match self.level() {
            Some(level) => level.as_str(),
            None => "OFF",
        }
    }
}

/// The most verbose level compiled into the program: spans and events of less
/// severe levels compile to a branch that is never taken, so they evaluate nothing,
/// describe nothing and are removed by the optimiser, whatever the filters say at run
/// time. [`TRACE`](LevelFilter::TRACE), keeping everything, unless a feature of this
/// crate lowers it:
///
/// - `max_level_off`, `max_level_error`, `max_level_warn`, `max_level_info`,
///   `max_level_debug`, `max_level_trace`: in every build;
/// - `release_max_level_off` ... `release_max_level_trace`: in builds without
///   `debug_assertions` (the release profile), where they take the place of the
///   `max_level_*` features.
///
/// When several features of one kind are set, the most restrictive wins. Features are
/// meant for programs: a library that sets one takes the levels away from every
/// program that uses it.
///
/// ```toml
/// vesk = { version = "0.1", features = ["max_level_debug", "release_max_level_info"] }
/// ```
pub const STATIC_MAX_LEVEL: LevelFilter = static_max_level(
    cfg!(debug_assertions),
    limit_of([
        cfg!(feature = "max_level_off"),
        cfg!(feature = "max_level_error"),
        cfg!(feature = "max_level_warn"),
        cfg!(feature = "max_level_info"),
        cfg!(feature = "max_level_debug"),
        cfg!(feature = "max_level_trace"),
    ]),
    limit_of([
        cfg!(feature = "release_max_level_off"),
        cfg!(feature = "release_max_level_error"),
        cfg!(feature = "release_max_level_warn"),
        cfg!(feature = "release_max_level_info"),
        cfg!(feature = "release_max_level_debug"),
        cfg!(feature = "release_max_level_trace"),
    ]),
);

/// The most restrictive of the limits set, given as flags for `off`, `error`, `warn`,
/// `info`, `debug` and `trace`, in that order.
const fn limit_of(set: [bool; 6]) -> Option<LevelFilter> {
    let mut i = 0;
    while i < set.len() {
        if set[i] {
            return Some(LevelFilter::from_threshold(5 - i as u8));
        }
        i += 1;
    }
    None
}

/// The release limit in builds without debug assertions, else the limit of every build,
/// else everything.
const fn static_max_level(
    debug_assertions: bool,
    every_build: Option<LevelFilter>,
    release: Option<LevelFilter>,
) -> LevelFilter {
    match (debug_assertions, release, every_build) {
        (false, Some(limit), _) | (_, _, Some(limit)) => limit,
        _ => LevelFilter::TRACE,
    }
}

impl From<Level> for LevelFilter {
    fn from(level: Level) -> LevelFilter {
        LevelFilter(level.rank())
    }
}

impl From<Option<Level>> for LevelFilter {
    fn from(level: Option<Level>) -> LevelFilter {
        level.map_or(LevelFilter::OFF, LevelFilter::from)
    }
}

impl fmt::Debug for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "LevelFilter::{}", self.as_str())
    }
}

impl fmt::Display for LevelFilter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.pad(self.as_str())
    }
}

impl FromStr for LevelFilter {
    type Err = ParseLevelError;

    /// Parses a level name or `"off"`, ignoring ASCII case.
    fn from_str(s: &str) -> Result<LevelFilter, ParseLevelError> {
        if s.eq_ignore_ascii_case("off") {
            Ok(LevelFilter::OFF)
        } else {
            s.parse::<Level>().map(LevelFilter::from)
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_most_restrictive_limit_of_a_kind_wins() {
        let flags = |names: &[&str]| {
            ["off", "error", "warn", "info", "debug", "trace"].map(|name| names.contains(&name))
        };
        assert_eq!(limit_of(flags(&[])), None);
        assert_eq!(limit_of(flags(&["trace"])), Some(LevelFilter::TRACE));
        assert_eq!(limit_of(flags(&["debug", "warn"])), Some(LevelFilter::WARN));
        assert_eq!(limit_of(flags(&["trace", "error", "info"])), Some(LevelFilter::ERROR));
        assert_eq!(limit_of(flags(&["off", "error"])), Some(LevelFilter::OFF));
    }

    #[test]
    fn release_limits_apply_without_debug_assertions_only() {
        use LevelFilter as F;
        let cases = [
            // (debug assertions, every build, release) -> limit
            (true, None, None, F::TRACE),
            (false, None, None, F::TRACE),
            (true, Some(F::DEBUG), None, F::DEBUG),
            (false, Some(F::DEBUG), None, F::DEBUG),
            (true, None, Some(F::INFO), F::TRACE),
            (false, None, Some(F::INFO), F::INFO),
            (true, Some(F::DEBUG), Some(F::INFO), F::DEBUG),
            (false, Some(F::DEBUG), Some(F::INFO), F::INFO),
            // In release builds the release limit replaces the other, also when it is
            // the less restrictive one.
            (false, Some(F::WARN), Some(F::TRACE), F::TRACE),
        ];
        for (debug, every, release, expected) in cases {
            assert_eq!(
                static_max_level(debug, every, release),
                expected,
                "{debug} {every:?} {release:?}"
            );
        }
    }
}
