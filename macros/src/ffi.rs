//! The one call into the C++ core.

extern "C" {
    fn vesk_core_expand(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn vesk_core_free(buf: *mut u8);
    /// The same call for every mode, the test modes included; only built with `test-hooks`.
    #[cfg(feature = "test-hooks")]
    fn vesk_core_expand_test_mode(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
}

type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> i32;

/// Runs the core on an input buffer and returns a copy of its answer, or `None` when the
/// core could not produce one. `test_mode` selects the entry point that also takes the
/// test modes.
pub(crate) fn expand(input: &[u8], test_mode: bool) -> Option<Vec<u8>> {
    #[cfg(feature = "test-hooks")]
    let entry: Entry = if test_mode { vesk_core_expand_test_mode } else { vesk_core_expand };
    #[cfg(not(feature = "test-hooks"))]
    let entry: Entry = {
        debug_assert!(!test_mode, "test modes need the test-hooks feature");
        vesk_core_expand
    };
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: `input` is a valid slice for the duration of the call; the core writes a
    // malloc'ed buffer pointer and its length into the two out-parameters, and is declared
    // noexcept, so no unwinding crosses the boundary.
    let status = unsafe { entry(input.as_ptr(), input.len(), &mut out, &mut out_len) };
    if status != 0 || out.is_null() {
        return None;
    }
    // SAFETY: on success `out` points to `out_len` initialised bytes owned by the core until
    // `vesk_core_free` releases them; we copy them out before freeing.
    let answer = unsafe { std::slice::from_raw_parts(out, out_len) }.to_vec();
    // SAFETY: `out` came from `vesk_core_expand` and is freed exactly once.
    unsafe { vesk_core_free(out) };
    Some(answer)
}
