//! Builds what vesk's macros (and the `#[vesk::instrument]` attribute) expand to
//! inside a `no_std` library that forbids `unsafe` and denies every warning.

#![no_std]
#![forbid(unsafe_code)]
#![deny(missing_docs, warnings, clippy::all)]

pub mod expanded;
pub mod instrumented;
