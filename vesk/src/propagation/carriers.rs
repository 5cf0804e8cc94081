//! The header maps that [`extract`](super::extract) reads and [`inject`](super::inject)
//! writes without code of the program's own.

use std::collections::HashMap;
use std::hash::BuildHasher;

use super::{Extractor, Injector};

/// Any map of names to values, names matched without regard to case.
impl<K: AsRef<str>, V: AsRef<str>, S> Extractor for HashMap<K, V, S> {
    fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
        for (key, value) in self {
            if key.as_ref().eq_ignore_ascii_case(name) {
                each(value.as_ref());
            }
        }
    }
}

/// Pairs of names and values, in order; a name may come more than once.
impl<K: AsRef<str>, V: AsRef<str>> Extractor for [(K, V)] {
    fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
        for (key, value) in self {
            if key.as_ref().eq_ignore_ascii_case(name) {
                each(value.as_ref());
            }
        }
    }
}

impl<K: AsRef<str>, V: AsRef<str>> Extractor for Vec<(K, V)> {
    fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
        self.as_slice().values(name, each)
    }
}

impl<K: AsRef<str>, V: AsRef<str>, const N: usize> Extractor for [(K, V); N] {
    fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
        self.as_slice().values(name, each)
    }
}

/// Replaces every key that differs from `name` only in case.
impl<S: BuildHasher> Injector for HashMap<String, String, S> {
    fn set(&mut self, name: &'static str, value: String) {
        self.retain(|key, _| !key.eq_ignore_ascii_case(name));
        self.insert(name.to_owned(), value);
    }
}

/// Replaces every pair whose name differs from `name` only in case, and appends.
impl Injector for Vec<(String, String)> {
    fn set(&mut self, name: &'static str, value: String) {
        self.retain(|(key, _)| !key.eq_ignore_ascii_case(name));
        self.push((name.to_owned(), value));
    }
}

/// A value that is not text is read as text with its bytes replaced, so that it still
/// counts (and fails the checks) as a value of its header.
#[cfg(feature = "http")]
#[cfg_attr(docsrs, doc(cfg(feature = "http")))]
impl Extractor for http::HeaderMap {
    fn values(&self, name: &str, each: &mut dyn FnMut(&str)) {
        for value in self.get_all(name) {
            each(&String::from_utf8_lossy(value.as_bytes()));
        }
    }
}

#[cfg(feature = "http")]
#[cfg_attr(docsrs, doc(cfg(feature = "http")))]
impl Injector for http::HeaderMap {
    fn set(&mut self, name: &'static str, value: String) {
        // The values written are printable ASCII: always valid.
        if let Ok(value) = http::HeaderValue::try_from(value) {
            self.insert(http::HeaderName::from_static(name), value);
        }
    }
}
