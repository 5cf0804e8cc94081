//! vesk: spans, events and fields for diagnostics, and the `#[instrument]` attribute.

pub use vesk_macros::instrument;
