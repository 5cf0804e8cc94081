//! The `tracestate` header of W3C trace context: vendors' entries, checked and then passed
//! on as they came.

/// The most entries a valid value has.
const MAX_ENTRIES: usize = 32;
/// The longest value kept: 32 entries of the longest key and value fit, with room for
/// the spaces around them.
pub(crate) const MAX_LEN: usize = 32 * 512 + 1024;

/// `value` as the trace state to keep and pass on: none when it is blank or not valid.
pub(crate) fn accepted(value: &str) -> Option<std::sync::Arc<str>> {
    (!value.is_empty() && is_valid(value)).then(|| std::sync::Arc::from(value))
}

/// Whether `value` (every `tracestate` header of a request, joined by commas) is a valid
/// list: at most 32 entries `key=value`, each key and value of the allowed characters and
/// lengths, no key twice, blank entries and the spaces around entries allowed.
pub(crate) fn is_valid(value: &str) -> bool {
    if value.len() > MAX_LEN {
        return false;
    }
    let mut keys: Vec<&str> = Vec::new();
    for entry in value.split(',') {
        let entry = entry.trim_matches([' ', '\t']);
        if entry.is_empty() {
            continue;
        }
        let Some((key, value)) = entry.split_once('=') else { return false };
        if !valid_key(key) || !valid_value(value) || keys.contains(&key) {
            return false;
        }
        if keys.len() == MAX_ENTRIES {
            return false;
        }
        keys.push(key);
    }
    true
}

/// A simple key (`vendor`), or a tenant's key in a multi-tenant system (`tenant@system`).
fn valid_key(key: &str) -> bool {
    let part = |text: &str, max: usize, first: fn(u8) -> bool| {
        let bytes = text.as_bytes();
        !bytes.is_empty()
            && bytes.len() <= max
            && first(bytes[0])
            && bytes
                .iter()
                .all(|&c| matches!(c, b'a'..=b'z' | b'0'..=b'9' | b'_' | b'-' | b'*' | b'/'))
    };
    match key.split_once('@') {
        None => part(key, 256, |c| c.is_ascii_lowercase()),
        Some((tenant, system)) => {
            part(tenant, 241, |c| c.is_ascii_lowercase() || c.is_ascii_digit())
                && part(system, 14, |c| c.is_ascii_lowercase())
        }
    }
}

/// At most 256 printable ASCII characters but `,` and `=`, the last not a space.
fn valid_value(value: &str) -> bool {
    let bytes = value.as_bytes();
    !bytes.is_empty()
        && bytes.len() <= 256
        && bytes.iter().all(|&c| (0x20..=0x7e).contains(&c) && c != b',' && c != b'=')
        && bytes.last() != Some(&b' ')
}
