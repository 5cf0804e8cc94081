//! The C++ core's entry points, linked from the static library that `build.rs` builds.
//!
//! `build.rs` gives them names that carry this crate's version (`vesk_core_v0_1_0_expand`),
//! so that two versions of the macro in one program's dependency graph never share one.

use vesk_macros_codec::Core;

extern "C" {
    #[link_name = concat!("vesk_core_", env!("VESK_CORE_SYMBOL_TAG"), "_expand")]
    fn vesk_core_expand(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    #[link_name = concat!("vesk_core_", env!("VESK_CORE_SYMBOL_TAG"), "_free")]
    fn vesk_core_free(buf: *mut u8);
    /// The same call for every mode, the test modes included; only built with `test-hooks`.
    #[cfg(feature = "test-hooks")]
    #[link_name = concat!("vesk_core_", env!("VESK_CORE_SYMBOL_TAG"), "_expand_test_mode")]
    fn vesk_core_expand_test_mode(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
}

/// The core for the attribute itself.
pub(crate) fn core() -> Core {
    // SAFETY: `vesk_core_expand` reads only its input, writes a buffer from `malloc` (or
    // null) and its length into the out-parameters, releases it through `vesk_core_free`,
    // and is declared noexcept, so no unwinding crosses the boundary.
    unsafe { Core::new(vesk_core_expand, vesk_core_free) }
}

/// The core with the test modes too.
#[cfg(feature = "test-hooks")]
pub(crate) fn test_core() -> Core {
    // SAFETY: as in `core`; the test entry point keeps the same contract.
    unsafe { Core::new(vesk_core_expand_test_mode, vesk_core_free) }
}
