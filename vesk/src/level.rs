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
