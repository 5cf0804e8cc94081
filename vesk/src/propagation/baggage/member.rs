//! One member of baggage, `key=value;properties`: read from its header text, and written.

use std::fmt;

use super::percent;

/// One entry of [`Baggage`](super::Baggage): a key, its value, and the properties that came
/// with it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Member {
    pub(super) key: String,
    pub(super) value: String,
    pub(super) properties: String,
}

impl Member {
    /// The key, as it came (keys are told apart by case).
    pub fn key(&self) -> &str {
        &self.key
    }

    /// The value, percent-decoded.
    pub fn value(&self) -> &str {
        &self.value
    }

    /// The properties after the value, as they came: `""` when there are none, else the
    /// text after the first `;` (`"ttl=60;private"`), passed on unchanged.
    pub fn properties(&self) -> &str {
        &self.properties
    }

    /// The member that `text` (one entry of the header, spaces around it allowed) is, or
    /// `None` when it is not valid: `key=value` with a token as the key and baggage octets
    /// (or `%XX`) as the value, then any number of `;key` or `;key=value` properties,
    /// spaces and tabs allowed around `=` and `;`.
    pub(super) fn parse(text: &str) -> Option<Member> {
        let (head, properties) = match text.split_once(';') {
            Some((head, properties)) => (head, Some(trim(properties))),
            None => (text, None),
        };
        let (key, value) = head.split_once('=')?;
        let (key, value) = (trim(key), trim(value));
        if !is_key(key) || !is_value(value) {
            return None;
        }
        if properties.is_some_and(|properties| !properties.split(';').all(is_property)) {
            return None;
        }
        let properties = properties.unwrap_or_default();
        let value = percent::decode(value);
        Some(Member { key: key.to_owned(), value, properties: properties.to_owned() })
    }

    /// The length of the member written.
    pub(super) fn written_len(&self) -> usize {
        let properties = if self.properties.is_empty() { 0 } else { 1 + self.properties.len() };
        self.key.len() + 1 + percent::encoded_len(&self.value) + properties
    }
}

impl fmt::Display for Member {
    /// The member as a header writes it: `key=value;properties`, the value percent-encoded.
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let mut value = String::with_capacity(self.value.len());
        percent::encode(&self.value, &mut value);
        write!(f, "{}={value}", self.key)?;
        if !self.properties.is_empty() {
            write!(f, ";{}", self.properties)?;
        }
        Ok(())
    }
}

fn trim(text: &str) -> &str {
    text.trim_matches([' ', '\t'])
}

/// Whether `key` is a token of HTTP: letters, digits and ``!#$%&'*+-.^_`|~``.
pub(super) fn is_key(key: &str) -> bool {
    !key.is_empty()
        && key.bytes().all(|c| c.is_ascii_alphanumeric() || b"!#$%&'*+-.^_`|~".contains(&c))
}

fn is_value(value: &str) -> bool {
    value.bytes().all(percent::is_baggage_octet)
}

/// `key` or `key=value`, spaces around both.
fn is_property(property: &str) -> bool {
    match property.split_once('=') {
        Some((key, value)) => is_key(trim(key)) && is_value(trim(value)),
        None => is_key(trim(property)),
    }
}
