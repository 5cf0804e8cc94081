//! What vesk's own macros expand to: `span!` with every field form, `event!` with messages
//! and the shortcut macros.

use vesk::{Level, Span};

/// A span with every field form, one of them recorded later.
pub fn fields(a: u32, b: &str) {
    let span = ::vesk::span!(target: "strict::target", parent: None, Level::INFO, "fields",
        a = a, x = 1, y.z = "x", type = 1, d = ?a, e = %b, ?a, %b, f = ::vesk::field::Empty,);
    let _entered = span.enter();
    Span::current().record("f", true);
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
