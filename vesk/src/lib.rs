//! vesk: spans, events and fields for diagnostics, and the `#[instrument]` attribute.
//!
//! A program needs two lines: one that installs the printer, with its filter from the
//! environment, and the attribute on a function.
//!
//! ```
//! #[vesk::instrument(err)]
//! fn open(path: &str, retries: u32) -> Result<u32, String> {
//!     vesk::debug!("trying");
//!     Err(format!("no such file: {path}"))
//! }
//!
//! fn main() -> Result<(), Box<dyn std::error::Error>> {
//!     vesk::print::init()?; // VESK_LOG, else RUST_LOG, else errors only
//!     let _ = open("a.txt", 3);
//!     Ok(())
//! }
//! ```
//!
//! [`print::init`] reads [filter directives](filter) from `VESK_LOG`, or, when that is
//! unset or empty, from `RUST_LOG`; when neither is set, only errors are printed. With
//! `VESK_LOG=debug` the program above prints, to standard error:
//!
//! ```text
//!  INFO my_app: open{path="a.txt" retries=3}
//! DEBUG my_app:   open: trying
//! ERROR my_app:   open: error=no such file: a.txt
//! ```
//!
//! `VESK_LOG=warn,my_app=debug,my_app::db=trace` gives each target its level. Levels
//! are in colour on a terminal, never with `NO_COLOR` set or `TERM=dumb`, and also into
//! a pipe with `CLICOLOR_FORCE=1`. To send the spans to Jaeger, Grafana Tempo or an
//! OpenTelemetry collector, use the exporter crate `vesk-otlp` instead of (or beside,
//! through [`fanout`]) the printer.
//!
//! # Spans, events and subscribers
//!
//! A **span** is a period of time in a program, such as one call of a function;
//! an **event** is a moment, such as an error being returned. Both have a name or
//! message, a [`Level`], a target (by default the module path) and **fields**:
//! named values recorded as typed values, or through `Debug` (`?x`) or
//! `Display` (`%x`). Spans nest: a span or event made while a span is entered
//! belongs to it.
//!
//! A subscriber receives all of it. Install one for the whole program with
//! [`dispatch::set_global_default`] (for example the printing
//! [`print::Printer`], configured in code), or for one thread with
//! [`dispatch::set_default`] (for example the capturing [`testing::Capture`] in
//! tests). Without a subscriber, every span and event is rejected by a single level
//! comparison.
//!
//! Each enabled span keeps one record, the [`store`]'s, with its fields, timings and
//! trace context (trace id and span id, which every output shows alike); the printer,
//! the JSON lines, the capture and the exporter are outputs that read it, each with a
//! filter of its own, and a program's own [`store::Output`] joins them the same way.
//! Subscribers written against the [`Subscriber`] trait keep working beside them.
//!
//! [`macro@instrument`] writes the spans for you; [`span!`] and [`event!`] make them by
//! hand, and [`Instrument`] attaches a span to a future:
//!
//! ```
//! use vesk::{event, span, Instrument, Level};
//! use vesk::testing::{self, RecordedValue};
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
//! loads[0].assert_field("path", "a.txt").assert_field("retries", RecordedValue::U64(2));
//! loads[1].events()[0].assert_field_display("error", "empty path");
//! let fetch = captured.span("fetch");
//! assert_eq!(fetch.entered_count(), 2); // once per poll
//! assert!(captured.events()[2].in_span("fetch"));
//! ```
//!
//! # Features
//!
//! - `json`: `vesk::json::JsonLines`, a subscriber that writes one JSON object
//!   per line, for log tooling (with `serde_json`).
//! - `log`: `vesk::log_bridge`, the bridge to the `log` facade: events and span
//!   entries also reach the installed `log` logger, and [`if_log_enabled!`] asks it.
//! - `futures`: [`Instrument`] for streams (`futures_core::Stream`): every `poll_next`
//!   of an instrumented stream runs inside its span.
//! - `http`: `http::HeaderMap` as a carrier of trace context and baggage headers
//!   for [`propagation`] (with the `http` crate).
//! - `max_level_off`, `max_level_error`, `max_level_warn`, `max_level_info`,
//!   `max_level_debug`, `max_level_trace`, and `release_max_level_off` ...
//!   `release_max_level_trace` for builds without `debug_assertions`: a compile-time
//!   level limit, [`STATIC_MAX_LEVEL`]. Spans and events less severe than it compile to
//!   a branch that is never taken; the optimiser removes them.
//!
//! All are off by default; without `json`, `log`, `futures` and `http` nothing of them
//! is compiled.
//!
//! # Cost
//!
//! [`level_enabled!`] is one relaxed atomic load and one comparison (with the
//! feature `log`, one more of each for the `log` facade's maximum). `span!` and
//! `event!` make that comparison before anything else, then look up what the
//! global subscriber said about their target
//! ([`target_max_level`](Subscriber::target_max_level), asked once per target),
//! then ask the subscriber's [`enabled`](Subscriber::enabled), and only then
//! evaluate their field values; a disabled span is an empty handle and allocates
//! nothing.
//!
//! # Using vesk's macros in strict crates
//!
//! What `span!`, `event!`, [`level_enabled!`] and [`if_log_enabled!`] expand to
//! names this crate through `$crate` and everything else through `::core`,
//! contains no `unsafe` and defines no item, so it builds in `#![no_std]` crates
//! and under `#![forbid(unsafe_code)]` and `#![deny(missing_docs, warnings)]`.

#![deny(unsafe_code)]
#![warn(missing_docs, missing_debug_implementations)]
// On docs.rs: items behind a feature say so.
#![cfg_attr(docsrs, feature(doc_cfg))]

/// Instruments a function: every call runs inside a span named after the function, with
/// the arguments recorded as fields.
///
/// ```
/// use vesk::testing::{self, RecordedValue};
///
/// #[vesk::instrument(level = "debug", skip(secret), err, ret)]
/// fn login(user: &str, attempts: u32, secret: String) -> Result<u32, String> {
///     if secret.is_empty() {
///         return Err(format!("no secret for {user}"));
///     }
///     Ok(attempts + 1)
/// }
///
/// let captured = testing::capture(|| {
///     let _ = login("ada", 2, "s3cret".into());
///     let _ = login("bob", 0, String::new());
/// });
/// let spans = captured.spans_named("login");
/// spans[0].assert_field("user", "ada").assert_field("attempts", RecordedValue::U64(2)).assert_no_field("secret");
/// assert_eq!(spans[0].level, vesk::Level::DEBUG);
/// spans[0].events()[0].assert_field_debug("return", "3"); // `ret`: Debug, the span's level
/// spans[1].events()[0].assert_field_display("error", "no secret for bob"); // `err`: Display, ERROR
/// ```
///
/// Arguments, in any order, separated by commas:
///
/// - `"name"` or `name = "name"` / `name = CONST`: the span's name (default: the function's).
/// - `target = "a::b"` / `target = CONST`: the target of the span and its events (default:
///   `module_path!()`).
/// - `level = ...`: `"trace"` to `"error"` in any case, `1` to `5`, or a path such as
///   `Level::WARN` (default: `INFO`).
/// - `parent = expr`: the span's parent (`None` for a root span); `follows_from = expr`: an
///   iterable of causes, each linked with [`Span::follows_from`].
/// - `skip(a, b)`, `skip_all`: arguments not to record.
/// - `fields(a = expr, b.c = ?expr, d = %expr, ?e, %f, g)`: extra fields; `?` records through
///   `Debug`, `%` through `Display`, and a bare name is declared empty, to be filled in with
///   [`Span::record`]. A field named like an argument replaces that argument's field.
/// - `err`, `err(Debug)`, `err(level = "warn")`: an event `error = %e` when the function
///   returns `Err(e)` (default: `Display`, level `ERROR`).
/// - `ret`, `ret(Display)`, `ret(level = "trace")`: an event `return = ?x` with the returned
///   value (default: `Debug`, the span's level).
/// - `crate = path`: where this library is when it is not the dependency `vesk` (renamed in
///   Cargo.toml, or re-exported by another crate: `crate = my_facade::vesk`).
///
/// Arguments whose written type is `bool`, `str`, an integer, a float, `String`, a
/// `NonZero*` type or `Wrapping`, or a reference to one of them, are recorded as values;
/// all others through `Debug` (so they must implement it, or be skipped). Destructured
/// parameters record each binding through `Debug`; a method records `self` through `Debug`.
/// A parameter under `#[cfg(...)]` or `#[cfg_attr(...)]` is never recorded (the compiler may
/// remove it); `skip` may still name it.
///
/// An `async fn` gets a span, made when its future is first polled, that is entered every
/// time the future is polled. A function whose body returns `Box::pin(async move { ... })`
/// or a bare `async move { ... }` block (as async-trait macros write them) gets the span on
/// that future instead.
///
/// Because the span is made at the first poll, the future of an instrumented `async fn`
/// handed to an executor (`tokio::spawn(child())`) gets its span where the executor polls
/// it: outside the span of the function that spawned it, so it starts a trace of its own.
/// To keep it inside, attach the current span before spawning, with
/// [`Instrument::in_current_span`]: `tokio::spawn(child().in_current_span())`.
///
/// A function that returns a stream runs inside its span while it makes the stream; to
/// have every `poll_next` of the stream run inside a span, instrument the stream itself
/// with [`Instrument::instrument`] (feature `futures`).
///
/// With a compile-time level limit (the features `max_level_*` and `release_max_level_*`,
/// see [`STATIC_MAX_LEVEL`]), a function whose level is past the limit runs without a
/// span: its field values are not evaluated, and the optimiser removes the branch, so that
/// an optimised build holds neither the span's name nor its fields. The same holds for
/// `err` and `ret` events whose level is past the limit, while the span keeps its own.
/// `cargo build --release` with `vesk = { features = ["release_max_level_info"] }` keeps
/// INFO, WARN and ERROR.
///
/// ```
/// use std::future::Future;
/// use std::pin::Pin;
/// use vesk::Instrument;
///
/// type Tasks = Vec<Pin<Box<dyn Future<Output = ()>>>>;
///
/// #[vesk::instrument]
/// async fn child() {}
///
/// #[vesk::instrument(skip(spawned))]
/// async fn parent(spawned: &mut Tasks) {
///     spawned.push(Box::pin(child())); // as `tokio::spawn(child())`
///     spawned.push(Box::pin(child().in_current_span())); // kept inside `parent`
/// }
///
/// let captured = vesk::testing::capture(|| {
///     let mut spawned = Tasks::new();
///     vesk::testing::block_on(parent(&mut spawned));
///     // The executor polls the tasks later, outside `parent`.
///     spawned.into_iter().for_each(vesk::testing::block_on);
/// });
/// let children = captured.spans_named("child");
/// children[0].assert_root();
/// children[1].assert_parent("parent");
/// ```
///
/// Mistakes in the arguments are compile errors at the offending token; input that is not
/// an argument at all is a deprecation warning there (one that looks like a misspelt
/// argument, such as `skp(password)`, ends with "did you mean `skip`?"). A `const fn` is refused. With `err` or
/// `ret` the body runs in a closure, so in a `#[track_caller]` function `Location::caller()`
/// reports a place inside the function.
///
/// # On an impl block or a trait
///
/// On an `impl` block (inherent or of a trait) or a `trait` definition, the attribute
/// instruments every function with a body inside, as if each carried it with the block's
/// arguments:
///
/// ```
/// use vesk::testing;
///
/// #[derive(Debug)]
/// struct Cart(Vec<u32>);
///
/// #[vesk::instrument(level = "debug", skip(secret))]
/// impl Cart {
///     fn add(&mut self, item: u32) {
///         self.0.push(item);
///     }
///     fn pay(&self, card: u64, secret: &str) -> bool {
///         !secret.is_empty() && card > 0
///     }
///     #[vesk::instrument(ret)] // its own arguments instead of the block's
///     fn total(&self) -> u32 {
///         self.0.iter().sum()
///     }
///     #[vesk::skip_instrument] // left as written
///     fn len(&self) -> usize {
///         self.0.len()
///     }
/// }
///
/// let captured = testing::capture(|| {
///     let mut cart = Cart(vec![]);
///     cart.add(3);
///     cart.pay(42, "s3cret");
///     cart.total();
///     cart.len();
/// });
/// let add = &captured.spans_named("add")[0];
/// assert_eq!(add.level, vesk::Level::DEBUG);
/// assert_eq!(add.function, Some("Cart::add")); // `code.function.name` adds the module path
/// captured.spans_named("pay")[0].assert_no_field("secret");
/// assert_eq!(captured.spans_named("total")[0].level, vesk::Level::INFO);
/// assert!(captured.spans_named("len").is_empty());
/// ```
///
/// - A function's own `#[instrument(...)]` replaces the block's arguments for it: one span,
///   with its own arguments only. The block recognises it written `instrument` (imported),
///   `vesk::instrument` or `::vesk::instrument`, and `path::instrument` for the block's
///   `crate = path`.
/// - `#[vesk::skip_instrument]` (written in the same ways) leaves a function as written.
///   Under `#[cfg_attr(p, ..)]` (up to four levels of them on a function) either applies
///   where `p` holds, and the block's arguments where it does not. Under another name
///   (`use vesk::instrument as traced`) the block does not know it, and it is an error on a
///   function inside, which it would instrument a second time.
/// - `skip(a)` on the block skips `a` wherever a function has such a parameter; a function
///   without one is no error, a name that no function of the block has is. Every other argument means what it means on a function: `err`
///   needs every instrumented function to return `Result`, `fields(x = a)` needs an `a` in
///   each, and so on (give such a function arguments of its own); a trait's default bodies
///   record `self` through `Debug` as methods do, which a trait's `Self` seldom promises:
///   write `skip(self)` on the trait.
/// - A `const fn`, a function without a body (a trait's declaration) and every other item
///   inside are left as written: a `const fn` is not refused, as it is on its own.
/// - Span names stay the functions' names; each span's call site also carries the
///   function's name qualified by the type (its path without generic arguments or a
///   leading `crate::`, `self::` or `super::`, for a trait impl too) or the trait,
///   `Cart::add`: [`Metadata::function`] gives it, and the
///   OTLP exporter sends it after the module path as `code.function.name`
///   (`shop::Cart::add`).
/// - Mistakes in the block's arguments are reported once, at the block's attribute; the
///   block then comes back with only the functions that have an attribute of their own
///   instrumented. Functions that a macro call inside the block writes are out of the
///   attribute's sight (the macro expands after it): put the attribute inside the macro.
/// - The block's attribute runs before attribute macros on the functions inside; written
///   above an attribute that rewrites the block (an async-trait macro), it instruments the
///   functions as written, and below it, the rewritten ones.
pub use vesk_macros::instrument;

/// Leaves a function inside an impl block or a trait under
/// [`#[vesk::instrument]`](macro@instrument) as written, not instrumented:
///
/// ```
/// #[derive(Debug)]
/// struct Parser;
///
/// #[vesk::instrument]
/// impl Parser {
///     fn parse(&self, text: &str) -> usize {
///         self.peek(text).len()
///     }
///     #[vesk::skip_instrument] // called for every token: no span
///     fn peek<'a>(&self, text: &'a str) -> &'a str {
///         text
///     }
/// }
/// # let captured = vesk::testing::capture(|| { Parser.parse("x"); });
/// # assert!(captured.spans_named("peek").is_empty());
/// ```
///
/// Anywhere else it is a compile error, since it would do nothing there.
pub use vesk_macros::skip_instrument;

pub mod dispatch;
pub mod fanout;
pub mod field;
pub mod filter;
mod instrument;
mod interest;
#[cfg(feature = "json")]
#[cfg_attr(docsrs, doc(cfg(feature = "json")))]
pub mod json;
mod level;
#[cfg(feature = "log")]
#[cfg_attr(docsrs, doc(cfg(feature = "log")))]
pub mod log_bridge;
mod macros;
pub mod metadata;
mod parent;
pub mod print;
pub mod propagation;
mod span;
pub mod store;
pub mod subscriber;
pub mod testing;
mod timestamp;
mod timing;

/// Support for the expansions of this crate's macros; not a stable interface.
#[doc(hidden)]
#[path = "macro_support.rs"]
pub mod __private;

pub use dispatch::Dispatch;
pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError, STATIC_MAX_LEVEL};
pub use metadata::Metadata;
pub use parent::IntoParent;
pub use span::{Entered, EnteredSpan, Span};
pub use subscriber::{Id, Subscriber};

/// The crate README's examples, compiled and run as doctests so that they stay true.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeExamples;
