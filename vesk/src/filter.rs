//! Filter directives: which levels to record for which targets, in the format the
//! log ecosystem uses (`warn,my_app=debug,my_app::db=trace,noisy_crate=off`).
//!
//! A filter is a default level plus `target=level` pairs. The level of a span or
//! event is compared with the directive of the most specific target that is a
//! prefix of its own, matched at `::` boundaries (`my_app` covers `my_app` and
//! `my_app::db`, not `my_application`), or with the default when none matches.
//! A bare target (`my_app`) stands for `my_app=trace`; without a bare level the
//! default is `off`. Forms of other libraries that this filter cannot honour are
//! refused, not taken as targets: span and field filters (`my_app[request{id=7}]=debug`)
//! and message filters (`info/regex`).
//!
//! ```
//! use vesk::filter::Filter;
//! use vesk::{Level, LevelFilter};
//!
//! let filter: Filter = "warn,my_app=debug,my_app::db=trace,noisy=off".parse().unwrap();
//! assert_eq!(filter.level_for("my_app::http"), LevelFilter::DEBUG);
//! assert_eq!(filter.level_for("my_app::db::pool"), LevelFilter::TRACE);
//! assert_eq!(filter.level_for("my_application"), LevelFilter::WARN);
//! assert_eq!(filter.level_for("noisy::inner"), LevelFilter::OFF);
//! assert!(filter.allows("my_app", Level::DEBUG));
//! assert_eq!(filter.max_level(), LevelFilter::TRACE); // the most verbose directive
//!
//! let error = "info,my_app=loud".parse::<Filter>().unwrap_err();
//! assert_eq!(
//!     error.to_string(),
//!     "invalid filter directive `my_app=loud`: expected a level after `=`: \
//!      trace, debug, info, warn, error or off"
//! );
//! ```
//!
//! Every subscriber can use a filter: the printer and the JSON lines subscriber
//! take one with `with_filter`, and any other calls [`Filter::enabled`] in its
//! [`enabled`](crate::Subscriber::enabled) and hands [`Filter::max_level`] and
//! [`Filter::level_for`] to [`max_level_hint`](crate::Subscriber::max_level_hint)
//! and [`target_max_level`](crate::Subscriber::target_max_level), so that
//! call sites can reject what the filter turns off without asking.

use core::fmt;
use core::str::FromStr;

use crate::{Level, LevelFilter, Metadata};

/// The environment variable that [`Filter::from_env`] reads.
pub const ENV_VAR: &str = "VESK_LOG";

/// A default level and per-target levels; see the [module](self) for the format.
#[derive(Clone, PartialEq, Eq)]
pub struct Filter {
    default: LevelFilter,
    /// `(target, level)` in the order written, each target once.
    targets: Vec<(String, LevelFilter)>,
}

impl Filter {
    /// A filter that gives every target the level `default`.
    pub fn new(default: impl Into<LevelFilter>) -> Filter {
        Filter { default: default.into(), targets: Vec::new() }
    }

    /// Parses directives such as `"warn,my_app=debug"`. Every directive is checked;
    /// the error names each one that is wrong and what was expected, and no
    /// directive is dropped silently.
    pub fn parse(directives: &str) -> Result<Filter, FilterError> {
        let mut filter = Filter::new(LevelFilter::OFF);
        let mut problems = Vec::new();
        for directive in directives.split(',').map(str::trim).filter(|d| !d.is_empty()) {
            match parse_directive(directive) {
                Ok((None, level)) => filter.default = level,
                Ok((Some(target), level)) => filter.set(target, level),
                Err(expected) => problems.push(Problem { directive: directive.into(), expected }),
            }
        }
        if problems.is_empty() {
            Ok(filter)
        } else {
            Err(FilterError { source: None, problems })
        }
    }

    /// The filter of the environment variable `VESK_LOG`, or `default` (in the same
    /// format) when it is unset or empty.
    ///
    /// ```
    /// let filter = vesk::filter::Filter::from_env_or("info").expect("a valid VESK_LOG");
    /// # let _ = filter;
    /// ```
    pub fn from_env_or(default: &str) -> Result<Filter, FilterError> {
        Filter::from_var_or(ENV_VAR, default)
    }

    /// The filter of the environment variable `VESK_LOG`; when it is unset or
    /// empty, only errors are let through (`"error"`).
    pub fn from_env() -> Result<Filter, FilterError> {
        Filter::from_env_or("error")
    }

    /// The filter of the environment variable `name`, or `default` when it is
    /// unset or empty.
    pub fn from_var_or(name: &str, default: &str) -> Result<Filter, FilterError> {
        match std::env::var(name) {
            Ok(value) if !value.trim().is_empty() => {
                Filter::parse(&value).map_err(|error| error.in_var(name))
            }
            Ok(_) | Err(std::env::VarError::NotPresent) => Filter::parse(default),
            Err(std::env::VarError::NotUnicode(_)) => Err(FilterError {
                source: Some(name.into()),
                problems: vec![Problem { directive: String::new(), expected: Expected::Unicode }],
            }),
        }
    }

    /// Sets the level of `target` (and of the targets below it without a
    /// directive of their own), replacing an earlier directive for it.
    pub fn with_target(mut self, target: &str, level: impl Into<LevelFilter>) -> Filter {
        self.set(target, level.into());
        self
    }

    fn set(&mut self, target: &str, level: LevelFilter) {
        match self.targets.iter_mut().find(|(known, _)| known == target) {
            Some(entry) => entry.1 = level,
            None => self.targets.push((target.to_owned(), level)),
        }
    }

    /// The level for spans and events of `target`: that of the most specific
    /// directive whose target is `target` or one of its `::` parents, or the default.
    pub fn level_for(&self, target: &str) -> LevelFilter {
        self.targets
            .iter()
            .filter(|(prefix, _)| covers(prefix, target))
            .max_by_key(|(prefix, _)| prefix.len())
            .map_or(self.default, |(_, level)| *level)
    }

    /// Whether a span or event of `target` at `level` passes.
    pub fn allows(&self, target: &str, level: Level) -> bool {
        self.level_for(target).allows(level)
    }

    /// Whether the span or event of `metadata` passes.
    pub fn enabled(&self, metadata: &Metadata) -> bool {
        self.allows(metadata.target(), metadata.level())
    }

    /// The most verbose level of any directive: nothing less severe can pass.
    pub fn max_level(&self) -> LevelFilter {
        self.targets.iter().fold(self.default, |most, (_, level)| most.union(*level))
    }

    /// Whether any directive names a target.
    pub(crate) fn has_targets(&self) -> bool {
        !self.targets.is_empty()
    }

    /// The default level, for targets that no directive names.
    pub fn default_level(&self) -> LevelFilter {
        self.default
    }
}

/// Whether the directive target `prefix` covers `target`: equal, or a parent at a
/// `::` boundary.
fn covers(prefix: &str, target: &str) -> bool {
    match target.strip_prefix(prefix) {
        Some(rest) => rest.is_empty() || rest.starts_with("::"),
        None => false,
    }
}

fn parse_directive(directive: &str) -> Result<(Option<&str>, LevelFilter), Expected> {
    // Checked before the `=` is looked for, which a field filter may hold.
    if directive.contains(['[', ']', '{', '}']) {
        return Err(Expected::NoSpanFilter);
    }
    if directive.contains('/') {
        return Err(Expected::NoMessageFilter);
    }
    let Some((target, level)) = directive.split_once('=') else {
        // A level alone sets the default; any other word is a target at every level.
        return match directive.parse::<LevelFilter>() {
            Ok(level) => Ok((None, level)),
            Err(_) => check_target(directive).map(|target| (Some(target), LevelFilter::TRACE)),
        };
    };
    let (target, level) = (target.trim(), level.trim());
    let target = check_target(target)?;
    if level.is_empty() || level.contains('=') {
        return Err(Expected::Level);
    }
    let level = level.parse::<LevelFilter>().map_err(|_| Expected::Level)?;
    Ok((Some(target), level))
}

fn check_target(target: &str) -> Result<&str, Expected> {
    if target.is_empty() {
        Err(Expected::Target)
    } else if target.contains(char::is_whitespace) {
        Err(Expected::NoSpace)
    } else if target.starts_with("::") || target.ends_with("::") || target.contains(":::") {
        Err(Expected::Path)
    } else {
        Ok(target)
    }
}

impl Default for Filter {
    /// Every target at `INFO`.
    fn default() -> Filter {
        Filter::new(LevelFilter::INFO)
    }
}

impl FromStr for Filter {
    type Err = FilterError;

    fn from_str(directives: &str) -> Result<Filter, FilterError> {
        Filter::parse(directives)
    }
}

impl From<LevelFilter> for Filter {
    fn from(level: LevelFilter) -> Filter {
        Filter::new(level)
    }
}

impl From<Level> for Filter {
    fn from(level: Level) -> Filter {
        Filter::new(level)
    }
}

/// Writes the filter back as directives: the default first, then the targets in
/// the order they were given.
impl fmt::Display for Filter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}", self.default.as_str().to_ascii_lowercase())?;
        for (target, level) in &self.targets {
            write!(f, ",{}={}", target, level.as_str().to_ascii_lowercase())?;
        }
        Ok(())
    }
}

impl fmt::Debug for Filter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Filter({:?})", self.to_string())
    }
}

/// The error of parsing a [`Filter`]: every directive that is wrong, and what was
/// expected of it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct FilterError {
    /// The environment variable the directives came from, if any.
    source: Option<String>,
    problems: Vec<Problem>,
}

#[derive(Clone, Debug, PartialEq, Eq)]
struct Problem {
    directive: String,
    expected: Expected,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
enum Expected {
    Level,
    Target,
    NoSpace,
    Path,
    NoSpanFilter,
    NoMessageFilter,
    Unicode,
}

impl FilterError {
    fn in_var(mut self, name: &str) -> FilterError {
        self.source = Some(name.into());
        self
    }

    /// The directives that are wrong, as written.
    pub fn directives(&self) -> impl Iterator<Item = &str> {
        self.problems.iter().map(|problem| problem.directive.as_str())
    }
}

impl fmt::Display for Expected {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            Expected::Level => "expected a level after `=`: trace, debug, info, warn, error or off",
            Expected::Target => "expected a target before `=`, such as `my_app::db`",
            Expected::NoSpace => "expected a target without spaces, such as `my_app::db`",
            Expected::Path => "expected a target whose `::` separates names, such as `my_app::db`",
            Expected::NoSpanFilter => {
                "span and field filters (`target[span{field=value}]=level`) are not supported: \
                 expected `target=level`, a target or a level"
            }
            Expected::NoMessageFilter => {
                "message filters (`directives/regex`) are not supported: \
                 expected `target=level`, a target or a level"
            }
            Expected::Unicode => "expected text that is valid Unicode",
        })
    }
}

impl fmt::Display for FilterError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        if let Some(source) = &self.source {
            write!(f, "{source}: ")?;
        }
        for (index, problem) in self.problems.iter().enumerate() {
            if index > 0 {
                f.write_str("; ")?;
            }
            match problem.expected {
                Expected::Unicode => write!(f, "invalid filter directives: {}", problem.expected)?,
                _ => write!(
                    f,
                    "invalid filter directive `{}`: {}",
                    problem.directive, problem.expected
                )?,
            }
        }
        Ok(())
    }
}

impl std::error::Error for FilterError {}
