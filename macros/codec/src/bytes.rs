//! Byte buffers written and read by plain indexing.
//!
//! A user's debug build compiles this crate without optimisation, where every function is a
//! real call and every `Vec` method several. So the per-token reads and writes are macros
//! that expand in place: the encoder reserves room for a token's fixed part once and the
//! decoder checks an entry's length once, and the bytes in between are plain indexing.

use std::fmt;

/// Stores `$v` as four little-endian bytes at `$at` of `$data`.
macro_rules! put_u32 {
    ($data:expr, $at:expr, $v:expr) => {{
        let at: usize = $at;
        let v: u32 = $v;
        $data[at] = v as u8;
        $data[at + 1] = (v >> 8) as u8;
        $data[at + 2] = (v >> 16) as u8;
        $data[at + 3] = (v >> 24) as u8;
    }};
}

/// The little-endian number in the four bytes at `$at` of `$data`.
macro_rules! get_u32 {
    ($data:expr, $at:expr) => {{
        let at: usize = $at;
        $data[at] as u32
            | ($data[at + 1] as u32) << 8
            | ($data[at + 2] as u32) << 16
            | ($data[at + 3] as u32) << 24
    }};
}

pub(crate) use {get_u32, put_u32};

/// A growing buffer: `data` is all allocated and zeroed, its first `len` bytes are written.
pub(crate) struct Writer {
    pub(crate) data: Box<[u8]>,
    pub(crate) len: usize,
}

impl Writer {
    pub(crate) fn with_capacity(capacity: usize) -> Writer {
        Writer { data: vec![0; capacity.max(16)].into_boxed_slice(), len: 0 }
    }

    pub(crate) fn written(&self) -> &[u8] {
        &self.data[..self.len]
    }

    /// Makes room for `n` more bytes.
    pub(crate) fn reserve(&mut self, n: usize) {
        if self.data.len() - self.len < n {
            self.grow(n);
        }
    }

    #[cold]
    fn grow(&mut self, n: usize) {
        let need = self.len.checked_add(n).expect("a buffer larger than memory");
        let mut capacity = self.data.len() * 2;
        while capacity < need {
            capacity *= 2;
        }
        let mut data = vec![0; capacity].into_boxed_slice();
        data[..self.len].copy_from_slice(&self.data[..self.len]);
        self.data = data;
    }

    /// Moves the bytes from `from` on to `to` (< `from`), dropping those in between.
    pub(crate) fn cut(&mut self, to: usize, from: usize) {
        self.data.copy_within(from..self.len, to);
        self.len -= from - to;
    }
}

/// Token texts are written through `Display`, straight into the buffer.
impl fmt::Write for Writer {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        let bytes = s.as_bytes();
        let n = bytes.len();
        self.reserve(n);
        let at = self.len;
        if n <= 16 {
            let mut i = 0;
            while i < n {
                self.data[at + i] = bytes[i];
                i += 1;
            }
        } else {
            self.data[at..at + n].copy_from_slice(bytes);
        }
        self.len = at + n;
        Ok(())
    }
}
