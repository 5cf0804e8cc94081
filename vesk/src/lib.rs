//! vesk: spans, events and fields for diagnostics, and the `#[instrument]` attribute.
//!
//! A **span** is a period of time in a program, such as one call of a function;
//! an **event** is a moment, such as an error being returned. Both have a name or
//! message, a [`Level`], a target (by default the module path) and **fields**:
//! named values recorded as typed values, or through `Debug` (`?x`) or
//! `Display` (`%x`). Spans nest: a span or event made while a span is entered
//! belongs to it.
//!
//! A [`Subscriber`] receives all of it. Install one for the whole program with
//! [`dispatch::set_global_default`] (for example the printing
//! [`print::Printer`]), or for one thread with [`dispatch::set_default`] (for
//! example the capturing [`testing::Capture`] in tests). Without a subscriber,
//! every span and event is rejected by a single level comparison.
//!
//! `#[vesk::instrument]` writes the spans for you: every call of the annotated
//! function runs inside a span that records its arguments.
//!
//! # Example
//!
//! ```
//! use vesk::{event, span, Instrument, Level};
//! use vesk::testing::{self, Value};
//!
//! fn load(path: &str, retries: u32) -> Result<usize, String> {
//!     let span = span!(Level::INFO, "load", path = path, retries = retries);
//!     let _entered = span.enter();
//!     match path {
//!         "" => {
//!             let e = String::from("empty path");
//!             event!(Level::ERROR, error = %e);
//!             Err(e)
//!         }
//!         _ => {
//!             event!(Level::DEBUG, "read {} bytes", path.len());
//!             Ok(path.len())
//!         }
//!     }
//! }
//!
//! async fn fetch(id: u64) -> u64 {
//!     testing::yield_now().await; // gives up the thread once
//!     event!(Level::INFO, id = id);
//!     id * 2
//! }
//!
//! let captured = testing::capture(|| {
//!     assert_eq!(load("a.txt", 2), Ok(5));
//!     assert!(load("", 0).is_err());
//!     let future = fetch(21).instrument(span!(Level::DEBUG, "fetch", id = 21u64));
//!     assert_eq!(testing::block_on(future), 42);
//! });
//!
//! let loads = captured.spans_named("load");
//! loads[0].assert_field("path", "a.txt").assert_field("retries", Value::U64(2));
//! loads[1].events()[0].assert_field_display("error", "empty path");
//! let fetch = captured.span("fetch");
//! assert_eq!(fetch.entered_count(), 2); // once per poll
//! assert!(captured.events()[2].in_span("fetch"));
//! ```
//!
//! # Cost
//!
//! [`level_enabled!`] is one relaxed atomic load and one comparison. `span!` and
//! `event!` make that comparison before anything else, then ask the subscriber's
//! [`enabled`](Subscriber::enabled), and only then evaluate their field values; a
//! disabled span is an empty handle and allocates nothing.
//!
//! # Using vesk's macros in strict crates
//!
//! What `span!`, `event!`, [`level_enabled!`] and [`if_log_enabled!`] expand to
//! names this crate through `$crate` and everything else through `::core`,
//! contains no `unsafe` and defines no item, so it builds in `#![no_std]` crates
//! and under `#![forbid(unsafe_code)]` and `#![deny(missing_docs, warnings)]`.

#![deny(unsafe_code)]
#![warn(missing_docs, missing_debug_implementations)]

pub use vesk_macros::instrument;

pub mod dispatch;
pub mod field;
mod instrument;
mod level;
mod macros;
pub mod metadata;
pub mod print;
mod span;
pub mod subscriber;
pub mod testing;

/// Support for the expansions of this crate's macros; not a stable interface.
#[doc(hidden)]
#[path = "macro_support.rs"]
pub mod __private;

pub use dispatch::Dispatch;
pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError};
pub use metadata::Metadata;
pub use span::{Entered, EnteredSpan, Span};
pub use subscriber::{Id, Subscriber};
