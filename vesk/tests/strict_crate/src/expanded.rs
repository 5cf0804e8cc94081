//! The body shapes that `#[vesk::instrument]` generates, written out, with every
//! field form of `span!` and `event!`.

use core::fmt;

use vesk::{Level, Span};

/// A custom level, as `level = LEVEL` names it.
pub const LEVEL: Level = Level::DEBUG;
/// A custom target, as `target = TARGET` names it.
pub const TARGET: &str = "strict::target";
/// A custom span name, as `name = NAME` names it.
pub const NAME: &str = "named";

/// An error type for the `err` shapes.
#[derive(Debug)]
pub struct Failure;

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("failure")
    }
}

/// A plain body with every field form.
pub fn plain(a: u32, b: &str, c: &mut u64, causes: &[Span]) -> u64 {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO)
        || ::vesk::if_log_enabled!(::vesk::Level::INFO, {true} else {false})
    {
        __vesk_attr_span = ::vesk::span!(target: module_path!(), ::vesk::Level::INFO, "plain",
            a = a, b = b, c = c, causes = ::vesk::field::debug(&causes),
            x = 1, y.z = "x", type = 1, d = ?a, e = %b, ?a, %b, f = ::vesk::field::Empty,);
        for cause in causes {
            __vesk_attr_span.follows_from(cause);
        }
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    #[allow(clippy::suspicious_else_formatting)]
    {
        #[warn(clippy::suspicious_else_formatting)]
        {
            Span::current().record("f", true);
            *c += u64::from(a);
            *c + b.len() as u64
        }
    }
}

/// An `err` and `ret` body at custom levels, targets and names.
pub fn fallible(n: i64) -> Result<i64, Failure> {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(LEVEL) || ::vesk::if_log_enabled!(LEVEL, {true} else {false}) {
        __vesk_attr_span = ::vesk::span!(target: TARGET, parent: None, LEVEL, NAME, n = n);
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    match ::vesk::__private::call_once(move || if n < 0 { Err(Failure) } else { Ok(n) }) {
        #[allow(clippy::unit_arg)]
        Ok(x) => {
            ::vesk::event!(target: TARGET, LEVEL, return = ?x);
            Ok(x)
        }
        Err(e) => {
            ::vesk::event!(target: TARGET, ::vesk::Level::ERROR, error = %e);
            ::vesk::event!(target: TARGET, ::vesk::Level::ERROR, error = ?e);
            Err(e)
        }
    }
}

/// A `ret(Display)` body.
pub fn shown(flag: bool) -> bool {
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::TRACE)
        || ::vesk::if_log_enabled!(::vesk::Level::TRACE, {true} else {false})
    {
        __vesk_attr_span = ::vesk::span!(target: "literal", parent: Span::current(), ::vesk::Level::TRACE, "shown", flag = flag,);
        __vesk_attr_guard = __vesk_attr_span.enter();
    }
    let x = ::vesk::__private::call_once(move || !flag);
    ::vesk::event!(target: "literal", ::vesk::Level::TRACE, return = %x);
    x
}

/// An `async` body with `err` and `ret`.
pub async fn fetch(parent: &Span, id: u8) -> Result<u8, Failure> {
    let __vesk_attr_span = ::vesk::span!(target: module_path!(), parent: parent, ::vesk::Level::WARN, "fetch", id = id,);
    let __vesk_instrument_future = async move {
        let __match_scrutinee = async move {
            if id == 0 {
                Err(Failure)
            } else {
                Ok(id)
            }
        }
        .await;
        match __match_scrutinee {
            #[allow(clippy::unit_arg)]
            Ok(x) => {
                ::vesk::event!(target: module_path!(), ::vesk::Level::WARN, return = ?x);
                Ok(x)
            }
            Err(e) => {
                ::vesk::event!(target: module_path!(), ::vesk::Level::ERROR, error = %e);
                Err(e)
            }
        }
    };
    if !__vesk_attr_span.is_disabled() {
        ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
    } else {
        __vesk_instrument_future.await
    }
}

/// Events with messages and the shortcut macros.
pub fn messages(n: u16) {
    ::vesk::event!(::vesk::Level::INFO, n = n, "counted {} items", n);
    ::vesk::info!(target: "strict", "plain message");
    let span = ::vesk::debug_span!("shortcut", n);
    let _entered = span.enter();
    ::vesk::warn!(parent: &span, ?n);
    let root = ::vesk::span!(parent: None, Level::INFO, "root", n = %n);
    ::vesk::event!(parent: &root, Level::TRACE, "in root");
    let _current = ::vesk::span!(Level::ERROR, "current");
}
