//! The printer a program installs in one line: its filter from the environment.

use core::fmt;

use crate::dispatch::{self, SetGlobalDefaultError};
use crate::filter::{Filter, FilterError, ENV_VAR};

use super::Printer;

/// What [`init`] lets through when neither variable is set: errors only.
const QUIET: &str = "error";

/// The variable of the `log` ecosystem, read when `VESK_LOG` is not set.
const RUST_LOG: &str = "RUST_LOG";

/// Installs a [`Printer`] to standard error as the global default subscriber, with the
/// [filter directives](crate::filter) of `VESK_LOG`, or, when that is unset or empty, of
/// `RUST_LOG`; when neither is set, only errors are printed.
///
/// Fails when the directives of the variable it reads are wrong (the error names the
/// variable and each wrong directive) or when a global default is already set.
///
/// ```no_run
/// fn main() -> Result<(), vesk::print::InitError> {
///     vesk::print::init()?; // VESK_LOG=info,my_app=debug, or RUST_LOG=...
///     Ok(())
/// }
/// ```
pub fn init() -> Result<(), InitError> {
    let filter = filter_from_env().map_err(InitError::Filter)?;
    dispatch::set_global_default(Printer::new().with_filter(filter)).map_err(InitError::AlreadySet)
}

/// `VESK_LOG`'s directives, else `RUST_LOG`'s, else errors only.
fn filter_from_env() -> Result<Filter, FilterError> {
    // Blank counts as unset, as for `Filter::from_var_or`; text that is not Unicode is
    // set, so that its error is reported.
    let set = |name: &str| {
        std::env::var_os(name).is_some_and(|v| v.to_str().map_or(true, |v| !v.trim().is_empty()))
    };
    let name = if set(ENV_VAR) { ENV_VAR } else { RUST_LOG };
    Filter::from_var_or(name, QUIET)
}

/// Why [`init`] installed no printer.
#[derive(Debug)]
#[non_exhaustive]
pub enum InitError {
    /// The directives of `VESK_LOG` or `RUST_LOG` are wrong.
    Filter(FilterError),
    /// A global default subscriber was already set.
    AlreadySet(SetGlobalDefaultError),
}

impl fmt::Display for InitError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            InitError::Filter(error) => error.fmt(f),
            InitError::AlreadySet(error) => error.fmt(f),
        }
    }
}

impl std::error::Error for InitError {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            InitError::Filter(error) => Some(error),
            InitError::AlreadySet(error) => Some(error),
        }
    }
}
