//! Finding the current subscriber: a global default, a thread-scoped default for
//! tests, and the global maximum level that call sites compare against.
//!
//! Instrumented code uses the current thread's scoped default when one is set
//! ([`set_default`], [`with_default`]) and the global default otherwise
//! ([`set_global_default`]). With neither, nothing is enabled.
//!
//! Every call site first compares its level with one cached threshold (see
//! [`max_level`]). The threshold combines the level set with [`set_max_level`]
//! and the subscribers' [`max_level_hint`](crate::Subscriber::max_level_hint);
//! with no subscriber at all it is [`LevelFilter::OFF`], so uninstrumented
//! programs pay one comparison per call site and nothing else.

use std::cell::RefCell;
use std::fmt;
use std::sync::atomic::{AtomicU8, AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, OnceLock};

use crate::interest;
use crate::store::Store;
use crate::{Level, LevelFilter, Subscriber};

/// A shared handle to a subscriber: a [`Store`] of outputs, or a subscriber of the
/// [`Subscriber`] trait.
#[derive(Clone)]
pub struct Dispatch {
    subscriber: Arc<dyn Subscriber>,
    /// The outputs, when the subscriber is a store; spans then keep their record for
    /// them.
    store: Option<Store>,
}

impl Dispatch {
    /// Wraps `subscriber` in a handle.
    pub fn new<S: Subscriber>(subscriber: S) -> Dispatch {
        Dispatch::from_arc(Arc::new(subscriber))
    }

    /// Wraps an already shared subscriber; the caller may keep its own `Arc` to
    /// inspect the subscriber later.
    pub fn from_arc(subscriber: Arc<dyn Subscriber>) -> Dispatch {
        let store = subscriber.store_handle();
        Dispatch { subscriber, store }
    }

    pub(crate) fn of_store(store: Store) -> Dispatch {
        Dispatch { subscriber: Arc::new(store.clone()), store: Some(store) }
    }

    /// The store, when the subscriber is one.
    #[inline]
    pub(crate) fn store(&self) -> Option<&Store> {
        self.store.as_ref()
    }

    /// The subscriber.
    pub fn subscriber(&self) -> &dyn Subscriber {
        &*self.subscriber
    }

    /// Whether both handles share one subscriber.
    pub fn same_as(&self, other: &Dispatch) -> bool {
        if let (Some(a), Some(b)) = (&self.store, &other.store) {
            return Arc::ptr_eq(a.core(), b.core());
        }
        // Compare the data pointers only: vtable pointers of one type may differ
        // between codegen units.
        Arc::as_ptr(&self.subscriber) as *const () == Arc::as_ptr(&other.subscriber) as *const ()
    }
}

impl fmt::Debug for Dispatch {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Dispatch({:p})", Arc::as_ptr(&self.subscriber) as *const ())
    }
}

impl<S: Subscriber> From<S> for Dispatch {
    fn from(subscriber: S) -> Dispatch {
        Dispatch::new(subscriber)
    }
}

static GLOBAL: OnceLock<Dispatch> = OnceLock::new();

/// The threshold call sites compare against: the rank of the least severe level
/// that may be enabled (`0` = everything, `5` = nothing).
static THRESHOLD: AtomicU8 = AtomicU8::new(LevelFilter::OFF.threshold());
/// The limit set with [`set_max_level`].
static USER_MAX: AtomicU8 = AtomicU8::new(LevelFilter::TRACE.threshold());
/// How many scoped defaults are set, on all threads together.
static SCOPED_COUNT: AtomicUsize = AtomicUsize::new(0);
/// Serialises updates of the threshold, so that a late store never overwrites a
/// newer state.
static UPDATE: Mutex<()> = Mutex::new(());

thread_local! {
    static SCOPED: RefCell<Option<Dispatch>> = const { RefCell::new(None) };
}

/// Recomputes [`THRESHOLD`] after a change of any of its inputs.
fn update_threshold() {
    let _serial = UPDATE.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
    let interest = if SCOPED_COUNT.load(Ordering::SeqCst) > 0 {
        // Scoped subscribers live on threads we cannot see from here; let every
        // level reach their `enabled`.
        LevelFilter::TRACE
    } else {
        match GLOBAL.get() {
            Some(global) => global.subscriber().max_level_hint().unwrap_or(LevelFilter::TRACE),
            None => LevelFilter::OFF,
        }
    };
    let user = LevelFilter::from_threshold(USER_MAX.load(Ordering::SeqCst));
    THRESHOLD.store(interest.intersect(user).threshold(), Ordering::SeqCst);
}

/// Whether a call site at `level` may be enabled: the one comparison that a
/// disabled call site costs.
#[inline(always)]
pub(crate) fn level_enabled(level: Level) -> bool {
    level.rank() >= THRESHOLD.load(Ordering::Relaxed)
}

/// Sets the most verbose level recorded anywhere in the program. Spans and events
/// of less severe levels are rejected at their call site by one comparison.
///
/// ```
/// vesk::dispatch::set_max_level(vesk::LevelFilter::WARN);
/// assert_eq!(vesk::dispatch::max_level(), vesk::LevelFilter::OFF); // no subscriber yet
/// ```
pub fn set_max_level(filter: LevelFilter) {
    USER_MAX.store(filter.threshold(), Ordering::SeqCst);
    update_threshold();
}

/// Asks the subscribers again what they want: their
/// [`max_level_hint`](Subscriber::max_level_hint) and, at every call site, their
/// [`target_max_level`](Subscriber::target_max_level). Call it after changing a
/// subscriber's filter while it is installed; both answers are otherwise asked
/// once and kept.
pub fn refresh() {
    interest::invalidate();
    update_threshold();
}

/// The most verbose level that can currently be enabled: the level of
/// [`set_max_level`], further limited by the subscribers' hints, and
/// [`LevelFilter::OFF`] while no subscriber is set.
pub fn max_level() -> LevelFilter {
    LevelFilter::from_threshold(THRESHOLD.load(Ordering::Relaxed))
}

/// The error of [`set_global_default`] when a global default is already set.
#[derive(Debug)]
pub struct SetGlobalDefaultError(());

impl fmt::Display for SetGlobalDefaultError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("a global default subscriber has already been set")
    }
}

impl std::error::Error for SetGlobalDefaultError {}

/// Sets the subscriber used by every thread without a scoped default, for the rest
/// of the program. Succeeds only once.
pub fn set_global_default(dispatch: impl Into<Dispatch>) -> Result<(), SetGlobalDefaultError> {
    GLOBAL.set(dispatch.into()).map_err(|_| SetGlobalDefaultError(()))?;
    interest::invalidate();
    update_threshold();
    Ok(())
}

/// Restores the previous scoped default of its thread when dropped; made by
/// [`set_default`].
#[must_use = "the scoped default is unset when the guard is dropped"]
pub struct DefaultGuard {
    previous: Option<Dispatch>,
    // The guard restores a thread-local value, so it must stay on its thread.
    _not_send: core::marker::PhantomData<*mut ()>,
}

impl fmt::Debug for DefaultGuard {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("DefaultGuard")
    }
}

/// Makes `dispatch` the current thread's subscriber until the guard is dropped.
/// Other threads are not affected; scoped defaults nest.
pub fn set_default(dispatch: impl Into<Dispatch>) -> DefaultGuard {
    let dispatch = dispatch.into();
    let previous = SCOPED.with(|scoped| scoped.borrow_mut().replace(dispatch));
    if SCOPED_COUNT.fetch_add(1, Ordering::SeqCst) == 0 {
        // What was cached for the global subscriber does not hold for this thread.
        interest::invalidate();
    }
    update_threshold();
    DefaultGuard { previous, _not_send: core::marker::PhantomData }
}

impl Drop for DefaultGuard {
    fn drop(&mut self) {
        let previous = self.previous.take();
        // The thread-local may already be gone if the guard is dropped while the
        // thread shuts down; the count must be restored either way.
        let replaced = SCOPED.try_with(|scoped| scoped.replace(previous)).ok().flatten();
        SCOPED_COUNT.fetch_sub(1, Ordering::SeqCst);
        update_threshold();
        drop(replaced);
    }
}

/// Runs `f` with `dispatch` as the current thread's subscriber.
///
/// ```
/// use vesk::testing::Capture;
/// let capture = Capture::new();
/// vesk::dispatch::with_default(capture.clone(), || vesk::event!(vesk::Level::INFO, n = 1));
/// assert_eq!(capture.snapshot().events().len(), 1);
/// ```
pub fn with_default<R>(dispatch: impl Into<Dispatch>, f: impl FnOnce() -> R) -> R {
    let _guard = set_default(dispatch);
    f()
}

/// How a span holds its subscriber: the global one by a plain reference, since it
/// lives for the rest of the program, and a scoped one by a shared handle. Holding
/// the global subscriber without touching its reference count keeps threads that
/// make spans at the same time from contending on one counter.
#[derive(Clone)]
pub(crate) enum Holder {
    Global(&'static Dispatch),
    Scoped(Dispatch),
}

impl Holder {
    #[inline]
    pub(crate) fn get(&self) -> &Dispatch {
        match self {
            Holder::Global(global) => global,
            Holder::Scoped(scoped) => scoped,
        }
    }
}

/// The current thread's subscriber as a span holds it, if any.
pub(crate) fn current_holder() -> Option<Holder> {
    if SCOPED_COUNT.load(Ordering::Relaxed) > 0 {
        let scoped = SCOPED.try_with(|scoped| scoped.borrow().clone()).ok().flatten();
        if let Some(scoped) = scoped {
            return Some(Holder::Scoped(scoped));
        }
    }
    GLOBAL.get().map(Holder::Global)
}

/// The global subscriber when it is a store and no thread has a scoped default: the
/// common case, in which a call site needs nothing else.
#[inline]
pub(crate) fn global_store() -> Option<&'static Dispatch> {
    if SCOPED_COUNT.load(Ordering::Relaxed) > 0 {
        return None;
    }
    GLOBAL.get().filter(|global| global.store.is_some())
}

/// The current thread's subscriber, if any.
pub fn current() -> Option<Dispatch> {
    if SCOPED_COUNT.load(Ordering::Relaxed) > 0 {
        let scoped = SCOPED.try_with(|scoped| scoped.borrow().clone()).ok().flatten();
        if scoped.is_some() {
            return scoped;
        }
    }
    GLOBAL.get().cloned()
}

/// Runs `f` with the current thread's subscriber, if any, without cloning the
/// global one.
#[inline]
pub(crate) fn with_current<R>(f: impl FnOnce(&Dispatch) -> R) -> Option<R> {
    if SCOPED_COUNT.load(Ordering::Relaxed) > 0 {
        // Cloned out of the cell, so that the subscriber may set a scoped default itself.
        let scoped = SCOPED.try_with(|scoped| scoped.borrow().clone()).ok().flatten();
        if let Some(scoped) = scoped {
            return Some(f(&scoped));
        }
    }
    GLOBAL.get().map(f)
}

/// Whether any thread has a scoped default.
#[inline]
pub(crate) fn has_scoped() -> bool {
    SCOPED_COUNT.load(Ordering::SeqCst) > 0
}

/// The global subscriber's most verbose level for `target`, or `None` without a
/// global subscriber.
pub(crate) fn global_target_max_level(target: &str) -> Option<LevelFilter> {
    let global = GLOBAL.get()?;
    Some(global.subscriber().target_max_level(target).unwrap_or(LevelFilter::TRACE))
}
