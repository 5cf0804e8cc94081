//! Byte buffers written and read by plain slice indexing, which stays cheap without
//! optimisation (a `Vec` method is a call of its own there, with its checks).

use std::fmt;

/// A growing buffer: `data` is all allocated and zeroed, `len` bytes of it are written.
pub(crate) struct Writer {
    data: Box<[u8]>,
    len: usize,
}

impl Writer {
    pub(crate) fn with_capacity(capacity: usize) -> Writer {
        Writer { data: vec![0; capacity.max(16)].into_boxed_slice(), len: 0 }
    }

    pub(crate) fn len(&self) -> usize {
        self.len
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

    /// Writes one byte; room for it must have been reserved.
    pub(crate) fn put_u8(&mut self, v: u8) {
        self.data[self.len] = v;
        self.len += 1;
    }

    /// Writes a little-endian number; room for it must have been reserved.
    pub(crate) fn put_u32(&mut self, v: u32) {
        let at = self.len;
        self.data[at] = v as u8;
        self.data[at + 1] = (v >> 8) as u8;
        self.data[at + 2] = (v >> 16) as u8;
        self.data[at + 3] = (v >> 24) as u8;
        self.len = at + 4;
    }

    /// Overwrites the number written at `at`.
    pub(crate) fn patch_u32(&mut self, at: usize, v: u32) {
        self.data[at] = v as u8;
        self.data[at + 1] = (v >> 8) as u8;
        self.data[at + 2] = (v >> 16) as u8;
        self.data[at + 3] = (v >> 24) as u8;
    }

    pub(crate) fn patch_u8(&mut self, at: usize, v: u8) {
        self.data[at] = v;
    }

    pub(crate) fn byte_at(&self, at: usize) -> u8 {
        self.data[at]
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
        if n <= 32 {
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

/// Reads a buffer front to back. A read past the end sets `short` and gives zeros, so a
/// caller checks once per entry instead of on every read.
pub(crate) struct Reader<'a> {
    data: &'a [u8],
    pos: usize,
    pub(crate) short: bool,
}

impl<'a> Reader<'a> {
    pub(crate) fn new(data: &'a [u8]) -> Reader<'a> {
        Reader { data, pos: 0, short: false }
    }

    pub(crate) fn at_end(&self) -> bool {
        self.pos == self.data.len()
    }

    /// The bytes not read yet.
    pub(crate) fn left(&self) -> usize {
        self.data.len() - self.pos
    }

    pub(crate) fn u8(&mut self) -> u8 {
        if self.pos < self.data.len() {
            self.pos += 1;
            self.data[self.pos - 1]
        } else {
            self.short = true;
            0
        }
    }

    pub(crate) fn u32(&mut self) -> u32 {
        let at = self.pos;
        if self.data.len() - at < 4 {
            self.short = true;
            self.pos = self.data.len();
            return 0;
        }
        self.pos = at + 4;
        let d = self.data;
        d[at] as u32 | (d[at + 1] as u32) << 8 | (d[at + 2] as u32) << 16 | (d[at + 3] as u32) << 24
    }

    /// A length and that many bytes.
    pub(crate) fn bytes(&mut self) -> &'a [u8] {
        let n = self.u32() as usize;
        if self.data.len() - self.pos < n {
            self.short = true;
            self.pos = self.data.len();
            return &[];
        }
        let at = self.pos;
        self.pos = at + n;
        &self.data[at..at + n]
    }
}
