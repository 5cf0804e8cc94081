//! Re-exports vesk, and offers an attribute of its own that instruments through it.

pub use vesk;

/// `traced! { fn ... }`: the function instrumented through this facade, whatever its user's
/// crate calls its dependencies.
#[macro_export]
macro_rules! traced {
    ($(#[$m:meta])* $v:vis fn $($rest:tt)*) => {
        $(#[$m])*
        #[$crate::vesk::instrument(crate = $crate::vesk, ret)]
        $v fn $($rest)*
    };
}
