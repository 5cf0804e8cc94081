//! The percent-encoding of baggage values: what is not a baggage octet is written as `%XX`.

/// Whether `c` may stand in a value as it is: printable US-ASCII but the space, `"`, `,`,
/// `;` and `\`.
pub(super) fn is_baggage_octet(c: u8) -> bool {
    matches!(c, 0x21 | 0x23..=0x2b | 0x2d..=0x3a | 0x3c..=0x5b | 0x5d..=0x7e)
}

/// Whether `c` is written as itself: `%` is a baggage octet, but one written as it is would
/// read back as the start of an encoded byte.
fn stays(c: u8) -> bool {
    is_baggage_octet(c) && c != b'%'
}

/// The length of `value` encoded.
pub(super) fn encoded_len(value: &str) -> usize {
    value.bytes().map(|c| if stays(c) { 1 } else { 3 }).sum()
}

/// Appends `value` to `out`, every byte that is not written as itself as `%XX`.
pub(super) fn encode(value: &str, out: &mut String) {
    const HEX: &[u8; 16] = b"0123456789ABCDEF";
    for c in value.bytes() {
        if stays(c) {
            out.push(char::from(c));
        } else {
            out.extend([
                '%',
                char::from(HEX[usize::from(c >> 4)]),
                char::from(HEX[usize::from(c & 15)]),
            ]);
        }
    }
}

/// `value` with every `%XX` read as the byte it stands for, bytes that do not form UTF-8
/// replaced by U+FFFD. A `%` without two hexadecimal digits after it stands for itself.
pub(super) fn decode(value: &str) -> String {
    let bytes = value.as_bytes();
    if !bytes.contains(&b'%') {
        return value.to_owned();
    }
    let mut out = Vec::with_capacity(bytes.len());
    let mut i = 0;
    while i < bytes.len() {
        let byte = match (bytes[i], bytes.get(i + 1..i + 3)) {
            (b'%', Some(&[high, low])) => hex(high).zip(hex(low)).map(|(h, l)| h << 4 | l),
            _ => None,
        };
        match byte {
            Some(byte) => {
                out.push(byte);
                i += 3;
            }
            None => {
                out.push(bytes[i]);
                i += 1;
            }
        }
    }
    String::from_utf8(out).unwrap_or_else(|e| String::from_utf8_lossy(e.as_bytes()).into_owned())
}

fn hex(digit: u8) -> Option<u8> {
    char::from(digit).to_digit(16).map(|d| d as u8)
}
