//! Builds what vesk's macros (and the `#[vesk::instrument]` attribute) expand to
//! inside a `no_std` library that forbids `unsafe` and denies every warning.

#![no_std]
#![forbid(unsafe_code)]
#![deny(missing_docs, warnings, clippy::all)]

/// `instrumented` as `vesk-expand` expands it: the code the attribute generates, checked
/// here as if written by hand, since some lints pass over what a macro writes. It is a
/// snapshot, rewritten by `VESK_SNAPSHOTS=overwrite tools/test-extra/snapshots.sh`.
// The source's `use vesk::instrument;` stays in the expansion with nothing left to name;
// `follows_from = (causes)` reads `((causes))` as text, where the macro's outer parentheses
// carry the expression's span, and the lint is silent on the macro's output (instrumented.rs).
#[allow(unused_imports, clippy::double_parens)]
#[rustfmt::skip]
pub mod expanded;
pub mod instrumented;
pub mod macros;
