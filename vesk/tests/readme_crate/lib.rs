//! The repository README's examples as doctests (`cargo test -p vesk-readme-crate --doc`,
//! with `--all-features` for those of `json` and `log`).

/// The README's examples, compiled and run so that they stay true.
#[cfg(doctest)]
#[doc = include_str!("../../../README.md")]
pub struct ReadmeExamples;
