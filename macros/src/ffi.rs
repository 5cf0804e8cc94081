//! The one call into the C++ core.

extern "C" {
    fn vesk_core_expand(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn vesk_core_free(buf: *mut u8);
}

/// Runs the core on an input buffer and returns a copy of its answer, or `None` when the
/// core could not produce one.
pub(crate) fn expand(input: &[u8]) -> Option<Vec<u8>> {
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: `input` is a valid slice for the duration of the call; the core writes a
    // malloc'ed buffer pointer and its length into the two out-parameters, and is declared
    // noexcept, so no unwinding crosses the boundary.
    let status = unsafe { vesk_core_expand(input.as_ptr(), input.len(), &mut out, &mut out_len) };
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
