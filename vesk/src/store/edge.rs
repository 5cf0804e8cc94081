//! Which callbacks of an output do something: the store calls a callback that the output
//! left at its default (which does nothing) once, learns so from it, and calls it no more,
//! so that a span costs nothing at an edge that no output wants.
//!
//! A default callback leaves a mark in a thread-local: the output it ran for and the edge.
//! The store clears the mark before each call it makes and reads it after; a default that
//! runs further down, for another output or another edge (a callback may drop spans or
//! record values), leaves a mark that is not the one looked for.

use std::cell::Cell;
use std::sync::atomic::{AtomicU8, Ordering};

use super::Output;

pub(crate) const NEW_SPAN: u8 = 1;
pub(crate) const RECORD: u8 = 1 << 1;
pub(crate) const FOLLOWS_FROM: u8 = 1 << 2;
pub(crate) const EVENT: u8 = 1 << 3;
pub(crate) const ENTER: u8 = 1 << 4;
pub(crate) const EXIT: u8 = 1 << 5;
pub(crate) const CLOSE: u8 = 1 << 6;

thread_local! {
    /// The output (its address) and the edge of the default callback that ran last.
    static MARK: Cell<(usize, u8)> = const { Cell::new((0, 0)) };
}

/// The address that names `output` in a mark.
#[inline]
fn address<T: ?Sized>(output: &T) -> usize {
    output as *const T as *const () as usize
}

/// Called by the default of the callback `edge` of `output`.
#[inline]
pub(crate) fn defaulted<T: ?Sized>(output: &T, edge: u8) {
    let _ = MARK.try_with(|mark| mark.set((address(output), edge)));
}

/// The edges whose callbacks an output left at their defaults, as far as the store has
/// seen.
#[derive(Debug, Default)]
pub(crate) struct Defaults(AtomicU8);

impl Defaults {
    /// Whether the callback of `edge` is known to do nothing.
    #[inline]
    pub(crate) fn skips(&self, edge: u8) -> bool {
        self.0.load(Ordering::Relaxed) & edge == edge
    }

    /// Calls the callback `edge` of `output` through `call`, unless it is known to do
    /// nothing; learns whether it does.
    #[inline]
    pub(crate) fn call(&self, output: &dyn Output, edge: u8, call: impl FnOnce(&dyn Output)) {
        if self.skips(edge) {
            return;
        }
        let _ = MARK.try_with(|mark| mark.set((0, 0)));
        call(output);
        if MARK.try_with(|mark| mark.get()).is_ok_and(|mark| mark == (address(output), edge)) {
            self.0.fetch_or(edge, Ordering::Relaxed);
        }
    }
}
