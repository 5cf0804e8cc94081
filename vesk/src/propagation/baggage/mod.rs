//! W3C Baggage: the `baggage` header, which carries a request's `key=value` pairs (a
//! tenant, a user id, a test flag) through every service it reaches, beside its trace
//! context, over the same carriers.
//!
//! A service reads the baggage of a request it receives with [`extract`], and passes it on
//! (or baggage of its own) with [`Baggage::inject`]:
//!
//! ```
//! use std::collections::HashMap;
//! use vesk::propagation::{self, baggage, baggage::Baggage};
//!
//! /// The front service: every request it makes says for which tenant.
//! fn call_back(tenant: &str) -> HashMap<String, String> {
//!     let mut headers = HashMap::new();
//!     propagation::inject(&mut headers); // the trace context
//!     let mut baggage = Baggage::new();
//!     baggage.insert("tenant", tenant).expect("a valid key");
//!     baggage.inject(&mut headers);
//!     headers
//! }
//!
//! /// The back service: its span records the tenant, and what it calls hears of it too.
//! #[vesk::instrument(
//!     skip(headers),
//!     parent = propagation::extract(headers),
//!     fields(tenant = vesk::field::Empty)
//! )]
//! fn handle(headers: &HashMap<String, String>) -> HashMap<String, String> {
//!     let baggage = baggage::extract(headers);
//!     vesk::Span::current().record("tenant", baggage.get("tenant"));
//!     let mut onward = HashMap::new();
//!     baggage.inject(&mut onward);
//!     onward
//! }
//!
//! let headers = call_back("Zoë & co");
//! assert_eq!(headers["baggage"], "tenant=Zo%C3%AB%20&%20co");
//! let (onward, captured) = vesk::testing::capture_with(|| handle(&headers));
//! captured.span("handle").assert_field("tenant", "Zoë & co");
//! assert_eq!(onward["baggage"], headers["baggage"]);
//! ```
//!
//! Baggage is a value of the program's, not of its spans: no span records it unless the
//! program says so (as `handle` does above), so it costs nothing where it is not used, and
//! the program passes it to the code that makes the next request.
//!
//! Input is read as W3C Baggage asks: several `baggage` headers are one list; a member is
//! `key=value` with an HTTP token as its key, then any properties (`;key` or `;key=value`),
//! which are kept as they came and passed on; values are percent-decoded (bytes that are not
//! UTF-8 become U+FFFD) and written percent-encoded. A member that is not valid is dropped
//! and the others kept; a key that comes again replaces the value it had. Of a list longer
//! than 180 members or 8,192 bytes the members past the limit are dropped, and the same
//! limits hold for what is written. Nothing is printed or logged for a request.

mod member;
mod percent;

use std::fmt;

use super::{Extractor, Injector};
pub use member::Member;

/// The most members a list holds, read or written.
pub const MAX_MEMBERS: usize = 180;
/// The longest list, read or written, in bytes (commas included).
pub const MAX_BYTES: usize = 8192;

/// A request's baggage: its members in order, each key once. See the [module](self).
#[derive(Clone, Debug, Default, PartialEq, Eq)]
pub struct Baggage {
    members: Vec<Member>,
}

impl Baggage {
    /// Baggage without members.
    pub fn new() -> Baggage {
        Baggage::default()
    }

    /// The value of `key`, percent-decoded.
    pub fn get(&self, key: &str) -> Option<&str> {
        self.member(key).map(Member::value)
    }

    /// The member of `key`, with its properties.
    pub fn member(&self, key: &str) -> Option<&Member> {
        self.members.iter().find(|member| member.key == key)
    }

    /// Sets `key` to `value`, which is written percent-encoded: a new member at the end, or
    /// in the place of the member that had the key (its properties dropped), whose value is
    /// returned. A key must be an HTTP token (letters, digits and ``!#$%&'*+-.^_`|~``).
    ///
    /// Members that would make the written list longer than [`MAX_MEMBERS`] or
    /// [`MAX_BYTES`] are kept here but not written.
    pub fn insert(
        &mut self,
        key: impl Into<String>,
        value: impl Into<String>,
    ) -> Result<Option<String>, InvalidKey> {
        let key = key.into();
        if !member::is_key(&key) {
            return Err(InvalidKey(key));
        }
        let member = Member { key, value: value.into(), properties: String::new() };
        Ok(self.put(member).map(|old| old.value))
    }

    /// Removes `key`, giving its value.
    pub fn remove(&mut self, key: &str) -> Option<String> {
        let at = self.members.iter().position(|member| member.key == key)?;
        Some(self.members.remove(at).value)
    }

    /// The members, in order.
    pub fn iter(&self) -> std::slice::Iter<'_, Member> {
        self.members.iter()
    }

    /// How many members there are.
    pub fn len(&self) -> usize {
        self.members.len()
    }

    /// Whether there are no members.
    pub fn is_empty(&self) -> bool {
        self.members.is_empty()
    }

    /// Writes the header `baggage` into `carrier`, in the place of the one it had; nothing
    /// when there are no members. Members past the limits are left out; see [`Display`].
    ///
    /// [`Display`]: #impl-Display-for-Baggage
    pub fn inject<C: Injector + ?Sized>(&self, carrier: &mut C) {
        let value = self.to_string();
        if !value.is_empty() {
            carrier.set("baggage", value);
        }
    }

    /// Puts `member` in the place of the one with its key, or at the end; gives the one
    /// replaced.
    fn put(&mut self, member: Member) -> Option<Member> {
        match self.members.iter_mut().find(|old| old.key == member.key) {
            Some(old) => Some(std::mem::replace(old, member)),
            None => {
                self.members.push(member);
                None
            }
        }
    }
}

impl fmt::Display for Baggage {
    /// The value of a `baggage` header: the members in order, `key=value;properties`
    /// separated by commas, each value percent-encoded. A member that would take the list
    /// past [`MAX_MEMBERS`] or [`MAX_BYTES`] is left out, and the later ones that fit are
    /// written.
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let (mut written, mut bytes) = (0, 0);
        for member in &self.members {
            let len = member.written_len() + usize::from(written > 0);
            if written == MAX_MEMBERS || bytes + len > MAX_BYTES {
                continue;
            }
            if written > 0 {
                f.write_str(",")?;
            }
            write!(f, "{member}")?;
            (written, bytes) = (written + 1, bytes + len);
        }
        Ok(())
    }
}

impl<'a> IntoIterator for &'a Baggage {
    type Item = &'a Member;
    type IntoIter = std::slice::Iter<'a, Member>;

    fn into_iter(self) -> Self::IntoIter {
        self.iter()
    }
}

/// A key given to [`Baggage::insert`] that is not an HTTP token.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct InvalidKey(pub String);

impl fmt::Display for InvalidKey {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "not a baggage key (an HTTP token): {:?}", self.0)
    }
}

impl std::error::Error for InvalidKey {}

/// The baggage that the `baggage` headers of `carrier` hold, as one list; members that are
/// not valid, and those past the first 180 or the first 8,192 bytes, are dropped. See the
/// [module](self).
pub fn extract<C: Extractor + ?Sized>(carrier: &C) -> Baggage {
    let mut baggage = Baggage::new();
    let (mut seen, mut bytes) = (0, 0);
    carrier.values("baggage", &mut |value| {
        for text in value.split(',') {
            // The list as one header would have it, commas between members.
            bytes += text.len() + usize::from(bytes > 0);
            if bytes > MAX_BYTES {
                return;
            }
            if text.trim_matches([' ', '\t']).is_empty() {
                continue;
            }
            seen += 1;
            if seen > MAX_MEMBERS {
                return;
            }
            if let Some(member) = Member::parse(text) {
                baggage.put(member);
            }
        }
    });
    baggage
}

#[cfg(test)]
mod tests;
