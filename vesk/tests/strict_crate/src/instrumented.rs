//! Functions of every shape under `#[vesk::instrument]`.

use core::fmt;

use vesk::instrument;

/// An error type for the `err` cases.
#[derive(Debug)]
pub struct Error;

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("error")
    }
}

/// A plain function.
#[instrument]
pub fn plain(a: u32, b: &str) -> usize {
    a as usize + b.len()
}

/// Without a return type.
#[instrument(level = "debug", skip_all)]
pub fn unit(_a: u32) {}

/// `err` and `ret` together, with an early return.
#[instrument(err, ret)]
pub fn both(a: u32) -> Result<u32, Error> {
    if a == 0 {
        return Err(Error);
    }
    Ok(a)
}

/// `err` only, with a custom level and format.
#[instrument(err(Debug, level = "warn"))]
pub fn only_err(a: u32) -> Result<(), Error> {
    if a > 1 {
        Err(Error)
    } else {
        Ok(())
    }
}

/// `ret` only.
#[instrument(ret(Display))]
pub fn only_ret(a: u32) -> u32 {
    a + 1
}

/// Custom fields, one of them recorded later.
#[instrument(name = "fields", target = "strict", fields(x = a + 1, ?b, later, user.id = 3))]
pub fn custom(a: u32, b: (u8, u8)) -> u8 {
    vesk::Span::current().record("later", a);
    b.0
}

/// An `async fn`.
#[instrument]
pub async fn asynchronous(a: u32) -> u32 {
    a
}

/// An `async fn` with both events.
#[instrument(err, ret)]
pub async fn asynchronous_both(a: u32) -> Result<u32, Error> {
    if a == 0 {
        Err(Error)
    } else {
        Ok(a)
    }
}

/// An `async fn` with `err` only.
#[instrument(err(Debug))]
pub async fn asynchronous_err(a: u32) -> Result<(), Error> {
    if a == 0 {
        Err(Error)
    } else {
        Ok(())
    }
}

/// An `async fn` with `ret` only, at a custom level and target.
#[instrument(ret(Display), level = "trace", target = "strict::async")]
pub async fn asynchronous_ret(a: u32) -> u32 {
    a + 1
}

/// An `async fn` with follows-from links.
#[instrument(follows_from = causes, skip(causes))]
pub async fn linked(causes: [Option<vesk::Id>; 2]) {}

/// One optional cause, as `Span::id` gives it.
#[instrument(follows_from = cause)]
pub fn linked_once(cause: Option<vesk::Id>) {}

/// Causes written as a struct literal.
pub struct Causes {
    /// The linked spans.
    pub ids: [Option<vesk::Id>; 2],
}

impl IntoIterator for Causes {
    type Item = Option<vesk::Id>;
    type IntoIter = core::array::IntoIter<Option<vesk::Id>, 2>;
    fn into_iter(self) -> Self::IntoIter {
        self.ids.into_iter()
    }
}

/// Causes as a struct literal and in parentheses of the user's own.
#[instrument(follows_from = Causes { ids: [a, None] }, skip(a))]
pub fn linked_by_struct(a: Option<vesk::Id>) {}

/// Causes in parentheses of the user's own.
#[instrument(follows_from = (causes), skip(causes))]
pub fn linked_in_parens(causes: [Option<vesk::Id>; 2]) {}

/// A function that never returns.
#[instrument]
pub fn never(code: u32) -> ! {
    panic!("{}", code)
}

/// A type with instrumented methods.
#[derive(Debug)]
pub struct Thing {
    n: u32,
}

impl Thing {
    /// By reference, with a generic argument and `impl Trait` in both positions.
    #[instrument(ret)]
    pub fn get<T: fmt::Debug>(&self, extra: T, more: impl fmt::Debug) -> impl fmt::Debug {
        let _ = (extra, more);
        self.n
    }

    /// By mutable reference, skipping the receiver.
    #[instrument(skip(self))]
    pub fn bump(&mut self, by: u32) {
        self.n += by;
    }

    /// By value, with a lifetime and a where clause.
    #[instrument(parent = None)]
    pub fn consume<'a, S>(self, s: &'a S) -> &'a S
    where
        S: fmt::Debug + ?Sized,
    {
        s
    }
}

/// A trait whose method returns a type that clippy finds complex.
pub trait Pairs {
    /// Splits off a pair.
    #[allow(clippy::type_complexity)]
    fn split(&self) -> Result<(usize, u8), ((usize, u8), (usize, u8))>;
}

// Clippy leaves the complexity of a trait impl's signature alone (the trait dictates it);
// the expansion must not bring it back.
impl Pairs for Thing {
    #[instrument(skip_all)]
    fn split(&self) -> Result<(usize, u8), ((usize, u8), (usize, u8))> {
        Ok((1, 2))
    }
}

/// An empty function with a type parameter that serves only its bound, as a compile-time
/// check; clippy leaves such a function alone, instrumented or not.
pub fn checks_bounds() {
    #[instrument]
    fn check<T: AsRef<str>>() {}
    check::<&str>();
}

/// A type whose impl block is instrumented as a whole.
#[derive(Debug, Default)]
pub struct Counter {
    n: u64,
}

#[instrument(level = "debug", skip(token))]
impl Counter {
    /// Under the block's arguments, `token` skipped.
    pub fn add(&mut self, by: u64, token: u32) -> u64 {
        let _ = token;
        self.n += by;
        self.n
    }

    /// With its own arguments.
    #[instrument(err)]
    pub fn checked(&self, limit: u64) -> Result<u64, Error> {
        if self.n > limit {
            Err(Error)
        } else {
            Ok(self.n)
        }
    }

    /// Left as written.
    #[vesk::skip_instrument]
    pub fn get(&self) -> u64 {
        self.n
    }

    /// Left as written: a `const fn`.
    pub const fn limit() -> u64 {
        100
    }

    /// An `async fn`.
    pub async fn later(&self, by: u64) -> u64 {
        self.n + by
    }
}

/// A trait whose default bodies are instrumented.
#[instrument(ret, skip(self))]
pub trait Describe {
    /// Declared only: left as written.
    fn name(&self) -> &'static str;

    /// A default body.
    fn describe(&self, times: usize) -> usize {
        self.name().len() * times
    }
}

#[instrument(skip_all)]
impl Describe for Counter {
    fn name(&self) -> &'static str {
        "counter"
    }
}
