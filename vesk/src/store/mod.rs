//! The span store: one record for every open span, kept by the runtime, which every
//! output reads.
//!
//! A span's record holds its metadata, its parent, its recorded fields, its timings,
//! the spans it follows from and its trace context ([`SpanContext`]: trace id, span id,
//! sampled flag; the trace state of a remote parent). The record lives in the span's
//! handle, so no output keeps a map of open spans: each [`Output`] is called with a
//! [`SpanView`] of the record when something happens to a span it enabled, and reads
//! what it needs from there.
//!
//! A [`Store`] is a list of outputs, each with its own filter, and converts into a
//! [`Dispatch`]. The printer, the JSON lines, the capture for tests and
//! the OTLP exporter are outputs; so is a program's own:
//!
//! ```
//! use std::sync::atomic::{AtomicUsize, Ordering};
//! use std::sync::Arc;
//! use vesk::filter::Filter;
//! use vesk::store::{Output, SpanView, Store};
//!
//! #[derive(Default)]
//! struct Closed(AtomicUsize);
//!
//! impl Output for Closed {
//!     fn on_close(&self, span: &SpanView<'_>) {
//!         assert_ne!(span.context().span_id().to_u64(), 0);
//!         self.0.fetch_add(1, Ordering::Relaxed);
//!     }
//! }
//!
//! let closed = Arc::new(Closed::default());
//! let store = Store::new()
//!     .with_shared_filtered(closed.clone(), "warn,shop=debug".parse::<Filter>().unwrap())
//!     .with(vesk::print::Printer::new().with_writer(std::io::sink()));
//! vesk::dispatch::with_default(store, || {
//!     vesk::debug_span!(target: "shop", "kept").in_scope(|| ());
//!     vesk::debug_span!(target: "other", "printed only").in_scope(|| ());
//! });
//! assert_eq!(closed.0.load(Ordering::Relaxed), 1);
//! ```
//!
//! Which traces are sampled is decided once per trace, where it starts here, by the
//! [`Sampler`] of the store's first output that has one ([`Output::sampler`], as the OTLP
//! exporter does); such outputs see the spans of sampled traces only, the others see all.
//! A span of a trace that is not sampled keeps its ids and passes the decision on to its
//! children and, through [`propagation`](crate::propagation), to other processes.
//!
//! [`Fanout`](crate::fanout::Fanout) builds a store of the outputs it is given;
//! subscribers written against the [`Subscriber`](crate::Subscriber) trait join it as an
//! output too.

mod compat;
pub mod context;
mod edge;
mod fields;
pub(crate) mod pool;
pub(crate) mod record;
mod sampling;
mod view;

use std::cell::Cell;
use std::collections::HashMap;
use std::fmt;
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, Mutex, MutexGuard, Weak};
use std::time::Instant;

pub use context::{SpanContext, SpanId, TraceId};
pub use fields::{SpanFields, StoredValue};
pub use sampling::Sampler;
pub use view::{SpanHandle, SpanState, SpanView};

use crate::__private::Site;
use crate::dispatch::{Dispatch, Holder};
use crate::field::ValueSet;
use crate::filter::Filter;
use crate::metadata::Kind;
use crate::subscriber::{Event, Parent};
use crate::{Id, LevelFilter, Metadata, Span};
use record::{Light, Lineage, Record, Seen, Timing, Via};

/// The id of the span `span_id` that no output records: its span id with the top bit set,
/// so that every handle of the span gives the same id and no id the store counts out (from
/// one up) is ever one of them.
#[inline]
pub(crate) fn light_id(span_id: SpanId) -> u64 {
    span_id.to_u64() | 1 << 63
}

/// Something that spans and events are written to, such as the printer: it reads the
/// store's record of each span it enabled.
///
/// Every method has a default that does nothing, so an output implements only what it
/// uses; the store notices an output that keeps the default of a callback, the first time
/// it calls it, and calls it no more. Callbacks must not block for long: they run on the instrumented thread.
pub trait Output: Send + Sync + 'static {
    /// The output's own filter, which the store applies (and whose levels call sites
    /// learn, so that what no output wants is rejected by one comparison). A filter
    /// given with [`Store::with_filtered`] takes its place.
    fn filter(&self) -> Option<&Filter> {
        None
    }

    /// Whether the output wants the span or event of `metadata`, once its filter let
    /// it through.
    fn enabled(&self, metadata: &Metadata) -> bool {
        let _ = metadata;
        true
    }

    /// The most verbose level this output may enable, beyond its filter; `None` for
    /// no limit.
    fn max_level_hint(&self) -> Option<LevelFilter> {
        None
    }

    /// The most verbose level this output may enable for `target`, beyond its filter;
    /// by default [`max_level_hint`](Output::max_level_hint).
    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        let _ = target;
        self.max_level_hint()
    }

    /// Whether the output reads [`SpanView::busy_idle`]: the store then keeps the
    /// time each span was busy and idle.
    fn wants_timings(&self) -> bool {
        false
    }

    /// Whether the output reads [`SpanView::created`]: the store then reads the clock
    /// when a span is made.
    fn wants_start(&self) -> bool {
        false
    }

    /// The sampler of the traces this output records, when it records only sampled ones
    /// (as the exporter does): the spans of other traces are not shown to it. The store
    /// decides with the sampler of its first output that has one, and records nothing of
    /// a span that is not sampled when only such outputs want it. Asked once, when the
    /// output joins a store.
    fn sampler(&self) -> Option<Sampler> {
        None
    }

    /// Whether the output wants [`on_enter`](Output::on_enter) and
    /// [`on_exit`](Output::on_exit); an output that says `false` spares every span two
    /// calls. Asked once, when the output joins a store.
    fn wants_enter_exit(&self) -> bool {
        true
    }

    /// A span the output enabled was made, with these initial `values` (which are in
    /// the record too).
    fn on_new_span(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let _ = (span, values);
        edge::defaulted(self, edge::NEW_SPAN);
    }

    /// Values were recorded on the span later (the record already has them).
    fn on_record(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let _ = (span, values);
        edge::defaulted(self, edge::RECORD);
    }

    /// The span was marked as caused by `cause`.
    fn on_follows_from(&self, span: &SpanView<'_>, cause: &SpanView<'_>) {
        let _ = (span, cause);
        edge::defaulted(self, edge::FOLLOWS_FROM);
    }

    /// An event the output enabled happened in `span`, the nearest enclosing span
    /// that the output enabled (`None` outside every such span). The event's
    /// [`parent`](Event::parent) says whether the span was given explicitly; its id
    /// is [`SpanView::id`].
    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let _ = (event, span);
        edge::defaulted(self, edge::EVENT);
    }

    /// A thread entered the span.
    fn on_enter(&self, span: &SpanView<'_>) {
        let _ = span;
        edge::defaulted(self, edge::ENTER);
    }

    /// A thread left the span.
    fn on_exit(&self, span: &SpanView<'_>) {
        let _ = span;
        edge::defaulted(self, edge::EXIT);
    }

    /// The span's last handle was dropped.
    fn on_close(&self, span: &SpanView<'_>) {
        let _ = span;
        edge::defaulted(self, edge::CLOSE);
    }
}

/// How a new span is described: by its call site, or by metadata made already.
pub(crate) enum Described<'a> {
    Site(&'a Site),
    Metadata(&'a Metadata),
}

impl Described<'_> {
    #[inline(always)]
    fn metadata(&self) -> Metadata {
        match self {
            Described::Site(site) => site.metadata(Kind::Span),
            Described::Metadata(metadata) => **metadata,
        }
    }
}

/// One output and the filter the store applies to it.
struct Entry {
    output: Arc<dyn Output>,
    filter: Option<Filter>,
    /// What the output reads, asked once.
    wants: Wants,
    /// The callbacks the output left at their defaults, learnt as they are called.
    defaults: edge::Defaults,
    /// The filter's level for the targets seen lately, so that directives are matched
    /// once per target rather than once per span.
    levels: Box<[AtomicU64; MEMO]>,
}

const MEMO: usize = 64;

/// The key of `target` in a memo: its address above its length above three free bits,
/// or `None` when they do not fit in 64 bits.
#[inline(always)]
fn memo_key(target: &str) -> Option<u64> {
    let (address, len) = (target.as_ptr() as usize as u64, target.len() as u64);
    if (address >> 48) | (len >> 13) != 0 {
        return None;
    }
    Some((address << 16) | (len << 3))
}

#[derive(Clone, Copy)]
struct Wants {
    clock: bool,
    timings: bool,
    enter_exit: bool,
    /// The output's sampler: it sees sampled spans only.
    sampler: Option<Sampler>,
}

impl Wants {
    const NONE: Wants = Wants { clock: false, timings: false, enter_exit: false, sampler: None };

    /// Adds what `entry`'s output wants: enter and exit only while it is not known to
    /// leave both at their defaults.
    #[inline]
    fn add(&mut self, entry: &Entry) {
        let other = &entry.wants;
        self.clock |= other.clock;
        self.timings |= other.timings;
        self.enter_exit |= other.enter_exit && !entry.defaults.skips(edge::ENTER | edge::EXIT);
    }
}

impl Entry {
    fn new(output: Arc<dyn Output>, filter: Option<Filter>) -> Entry {
        // The output's own filter is fixed once it is made: kept here, it is read without
        // a call through the output.
        let filter = filter.or_else(|| output.filter().cloned());
        let timings = output.wants_timings();
        let wants = Wants {
            clock: timings || output.wants_start(),
            timings,
            enter_exit: output.wants_enter_exit(),
            sampler: output.sampler(),
        };
        let levels = Box::new([const { AtomicU64::new(0) }; MEMO]);
        Entry { output, filter, wants, defaults: edge::Defaults::default(), levels }
    }

    /// The filter's level for `target`, from the memo when it is there.
    #[inline]
    fn level_for(&self, filter: &Filter, target: &str) -> LevelFilter {
        if !filter.has_targets() {
            return filter.default_level();
        }
        let Some(key) = memo_key(target) else { return filter.level_for(target) };
        let slot = &self.levels[((key >> 3).wrapping_mul(0x9E37_79B9_7F4A_7C15) >> 58) as usize];
        let entry = slot.load(Ordering::Relaxed);
        if entry & !0b111 == key {
            return LevelFilter::from_threshold((entry & 0b111) as u8 - 1);
        }
        let level = filter.level_for(target);
        slot.store(key | (u64::from(level.threshold()) + 1), Ordering::Relaxed);
        level
    }
}

impl Entry {
    fn filter(&self) -> Option<&Filter> {
        self.filter.as_ref()
    }

    #[inline]
    fn allows(&self, metadata: &Metadata) -> bool {
        self.passes(metadata.target(), metadata.level()) && self.output.enabled(metadata)
    }

    /// Whether the filter lets `target` at `level` through.
    #[inline]
    fn passes(&self, target: &str, level: crate::Level) -> bool {
        match self.filter() {
            Some(filter) => self.level_for(filter, target).allows(level),
            None => true,
        }
    }

    fn max_level(&self) -> Option<LevelFilter> {
        let filter = self.filter().map(Filter::max_level);
        match (filter, self.output.max_level_hint()) {
            (Some(a), Some(b)) => Some(a.intersect(b)),
            (a, b) => a.or(b),
        }
    }

    fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        let filter = self.filter().map(|filter| filter.level_for(target));
        match (filter, self.output.target_max_level(target)) {
            (Some(a), Some(b)) => Some(a.intersect(b)),
            (a, b) => a.or(b),
        }
    }
}

/// Outputs, each with its filter, that read one store of spans; converts into a
/// [`Dispatch`]. See the [module](self).
#[derive(Clone)]
pub struct Store {
    core: Arc<Core>,
}

/// What a store's spans share.
pub(crate) struct Core {
    entries: Vec<Entry>,
    /// Which store this is, for the answers threads keep: never the same for two stores.
    serial: u64,
    /// The first output's sampler, or the default.
    sampler: Sampler,
    /// The outputs (of the first 64) that see sampled spans only.
    sampled_only: u64,
    next_id: AtomicU64,
    /// The spans whose id was asked for, so that an id finds its span again (as an
    /// explicit parent or a cause). Spans made through the `Subscriber` trait are held
    /// here strongly, since no handle holds them.
    by_id: Mutex<HashMap<u64, ById>>,
}

thread_local! {
    /// The last answer of [`Core::ask_for`]: the call site, the store, the outputs.
    static ASKED: Cell<(usize, usize, u64)> = const { Cell::new((0, 0, 0)) };
    /// What the filters of stores answered this thread lately, by store, target and
    /// level: a call site met again asks no filter.
    static ANSWERS: [Cell<Answer>; ANSWERS_KEPT] =
        const { [const { Cell::new(Answer { store: 0, key: 0, mask: 0 }) }; ANSWERS_KEPT] };
}

const ANSWERS_KEPT: usize = 64;

/// The outputs whose filters let the spans and events of a target at a level through.
#[derive(Clone, Copy)]
struct Answer {
    /// The store's serial; zero for none.
    store: u64,
    /// The target's memo key with the level's rank above one in its free bits.
    key: u64,
    mask: u64,
}

/// Serials of stores, from one.
static SERIALS: AtomicU64 = AtomicU64::new(1);

enum ById {
    Handle(Weak<Record>),
    Owned(Arc<Record>),
}

impl ById {
    /// The record, while it is open.
    fn record(&self) -> Option<Arc<Record>> {
        match self {
            ById::Handle(weak) => weak.upgrade(),
            ById::Owned(record) => Some(record.clone()),
        }
    }

    /// Whether this entry is that of `record`.
    fn holds(&self, record: *const Record) -> bool {
        match self {
            ById::Handle(weak) => std::ptr::eq(weak.as_ptr(), record),
            ById::Owned(owned) => std::ptr::eq(Arc::as_ptr(owned), record),
        }
    }
}

impl Default for Store {
    fn default() -> Store {
        Store::new()
    }
}

impl fmt::Debug for Store {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let filters: Vec<Option<&Filter>> = self.core.entries.iter().map(Entry::filter).collect();
        f.debug_struct("Store").field("outputs", &filters).finish()
    }
}

impl Store {
    /// A store without outputs, which enables nothing.
    pub fn new() -> Store {
        Store::of(Vec::new())
    }

    fn of(entries: Vec<Entry>) -> Store {
        let sampler = entries.iter().find_map(|entry| entry.wants.sampler).unwrap_or_default();
        let sampled_only = entries
            .iter()
            .enumerate()
            .take(64)
            .filter(|(_, entry)| entry.wants.sampler.is_some())
            .fold(0, |mask, (index, _)| mask | 1 << index);
        Store {
            core: Arc::new(Core {
                entries,
                serial: SERIALS.fetch_add(1, Ordering::Relaxed),
                sampler,
                sampled_only,
                next_id: AtomicU64::new(1),
                by_id: Mutex::new(HashMap::new()),
            }),
        }
    }

    fn push(self, output: Arc<dyn Output>, filter: Option<Filter>) -> Store {
        let mut entries = self.take_entries();
        entries.push(Entry::new(output, filter));
        Store::of(entries)
    }

    fn take_entries(self) -> Vec<Entry> {
        match Arc::try_unwrap(self.core) {
            Ok(core) => core.entries,
            Err(shared) => shared.copy_entries(),
        }
    }

    /// Adds `output`, filtered by its own filter.
    pub fn with(self, output: impl Output) -> Store {
        self.push(Arc::new(output), None)
    }

    /// Adds `output` with `filter` in place of its own.
    pub fn with_filtered(self, output: impl Output, filter: impl Into<Filter>) -> Store {
        self.push(Arc::new(output), Some(filter.into()))
    }

    /// Adds an output that the caller keeps a handle to, filtered by its own filter.
    pub fn with_shared(self, output: Arc<dyn Output>) -> Store {
        self.push(output, None)
    }

    /// Adds an output that the caller keeps a handle to, with `filter`.
    pub fn with_shared_filtered(self, output: Arc<dyn Output>, filter: impl Into<Filter>) -> Store {
        self.push(output, Some(filter.into()))
    }

    /// Adds every output of `other`, each with its filter.
    pub(crate) fn with_store(self, other: &Store) -> Store {
        let mut entries = self.take_entries();
        entries.extend(other.core.copy_entries());
        Store::of(entries)
    }

    /// Adds a subscriber of the `Subscriber` trait as one more output.
    pub(crate) fn with_subscriber(self, dispatch: Dispatch) -> Store {
        self.push(Arc::new(compat::SubscriberOutput::new(dispatch)), None)
    }

    pub(crate) fn core(&self) -> &Arc<Core> {
        &self.core
    }

    /// The most verbose level any output may enable; `None` for no limit.
    pub fn max_level_hint(&self) -> Option<LevelFilter> {
        self.core.max_level_hint()
    }

    /// The sampler that decides for the traces that start in this store: that of its first
    /// output that has one, else the default (`parentbased_always_on`).
    pub fn sampler(&self) -> Sampler {
        self.core.sampler
    }

    /// The most verbose level any output may enable for `target`.
    pub fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.core.target_max_level(target)
    }
}

impl Core {
    fn copy_entries(&self) -> Vec<Entry> {
        self.entries
            .iter()
            .map(|entry| Entry::new(entry.output.clone(), entry.filter.clone()))
            .collect()
    }

    #[inline]
    pub(crate) fn enabled(&self, metadata: &Metadata) -> bool {
        self.entries.iter().any(|entry| entry.allows(metadata))
    }

    /// Which outputs let `metadata` through (the first 64; the others are asked when
    /// the span is made): those whose filter lets it through, as this thread remembers,
    /// and then whose `enabled` says yes.
    #[inline]
    fn mask(&self, metadata: &Metadata) -> u64 {
        let mask = self.filter_mask(metadata.target(), metadata.level());
        self.keep_enabled(mask, metadata)
    }

    /// Those of `passed` whose `enabled` says yes to `metadata`.
    #[inline]
    fn keep_enabled(&self, mut passed: u64, metadata: &Metadata) -> u64 {
        let mut mask = passed;
        while passed != 0 {
            let index = passed.trailing_zeros() as usize;
            passed &= passed - 1;
            if !self.entries[index].output.enabled(metadata) {
                mask &= !(1 << index);
            }
        }
        mask
    }

    /// The outputs (of the first 64) whose filter lets `target` at `level` through,
    /// from this thread's answers when they have it.
    #[inline]
    fn filter_mask(&self, target: &str, level: crate::Level) -> u64 {
        let Some(key) = memo_key(target) else { return self.ask_filters(target, level) };
        let key = key | u64::from(level.rank() + 1);
        let slot = ((key ^ self.serial).wrapping_mul(0x9E37_79B9_7F4A_7C15) >> 58) as usize;
        let answer = ANSWERS.try_with(|answers| {
            let answer = answers[slot].get();
            if answer.store == self.serial && answer.key == key {
                return answer.mask;
            }
            let mask = self.ask_filters(target, level);
            answers[slot].set(Answer { store: self.serial, key, mask });
            mask
        });
        answer.unwrap_or_else(|_| self.ask_filters(target, level))
    }

    #[inline(never)]
    fn ask_filters(&self, target: &str, level: crate::Level) -> u64 {
        let mut mask = 0;
        for (index, entry) in self.entries.iter().enumerate().take(64) {
            if entry.passes(target, level) {
                mask |= 1 << index;
            }
        }
        mask
    }

    /// Whether any output wants what the call site `site` makes; the answer is kept for
    /// the span that the call site makes next, so that no filter is asked twice.
    #[inline(always)]
    pub(crate) fn ask_for(&self, key: usize, site: &Site, kind: Kind) -> bool {
        let mut mask = self.filter_mask(site.target, site.level);
        if mask != 0 {
            mask = self.keep_enabled(mask, &site.metadata(kind));
        }
        let _ = ASKED.try_with(|asked| asked.set((key, self as *const Core as usize, mask)));
        mask != 0 || (self.entries.len() > 64 && self.enabled(&site.metadata(kind)))
    }

    /// The outputs that let `metadata` through, as answered to `site` just before.
    #[inline]
    fn asked(&self, site: usize, metadata: &Metadata) -> u64 {
        let me = self as *const Core as usize;
        match ASKED.try_with(|asked| asked.replace((0, 0, 0))) {
            Ok((known, core, mask)) if known == site && core == me && site != 0 => mask,
            _ => self.mask(metadata),
        }
    }

    pub(crate) fn max_level_hint(&self) -> Option<LevelFilter> {
        self.entries.iter().try_fold(LevelFilter::OFF, |most, entry| {
            entry.max_level().map(|level| most.union(level))
        })
    }

    pub(crate) fn target_max_level(&self, target: &str) -> Option<LevelFilter> {
        self.entries.iter().try_fold(LevelFilter::OFF, |most, entry| {
            entry.target_max_level(target).map(|level| most.union(level))
        })
    }

    fn by_id(&self) -> MutexGuard<'_, HashMap<u64, ById>> {
        // Each change is one insert or removal.
        self.by_id.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// The open span with this id, if any.
    pub(crate) fn find(&self, id: Id) -> Option<Arc<Record>> {
        self.by_id().get(&id.to_u64())?.record()
    }

    /// The id of `record`, given now if it has none; with `handle`, the record can be
    /// found by it from now on.
    pub(crate) fn id_of(&self, record: &Record, handle: Option<&Arc<Record>>) -> Id {
        let known = record.id.load(Ordering::Acquire);
        if known != 0 {
            return Id::from_u64(known);
        }
        let mut by_id = self.by_id();
        // Asked again under the lock: another thread may have given it meanwhile.
        let known = record.id.load(Ordering::Acquire);
        if known != 0 {
            return Id::from_u64(known);
        }
        let id = self.next_id.fetch_add(1, Ordering::Relaxed);
        if let Some(handle) = handle.filter(|_| !record.closed) {
            by_id.insert(id, ById::Handle(Arc::downgrade(handle)));
        }
        record.id.store(id, Ordering::Release);
        Id::from_u64(id)
    }

    fn view<'a>(
        &'a self,
        record: &'a Record,
        handle: Option<&'a Arc<Record>>,
        output: usize,
    ) -> SpanView<'a> {
        SpanView::new(self, record, handle, output)
    }

    /// The nearest of `record` and its ancestors that output `index` enabled.
    fn nearest(record: Option<Arc<Record>>, index: usize) -> Option<Arc<Record>> {
        let mut at = record;
        // Bounded, so that a broken chain cannot loop.
        for _ in 0..1024 {
            let record = at?;
            if record.seen.enabled(index) {
                return Some(record);
            }
            at = record.parent();
        }
        None
    }

    /// What output `index` knows of a new span inside `parent` (with `remote_parent` at
    /// the top of its ancestors): the parent's depth and span id when the output enabled
    /// the parent (no walk up the chain), else those of the nearest ancestor it enabled,
    /// else the remote parent's span id.
    #[inline]
    fn seen_under(
        parent: Option<&Arc<Record>>,
        remote_parent: Option<SpanId>,
        index: usize,
    ) -> Seen {
        if let Some(parent) = parent {
            if let Some(seen) = parent.seen.get(index) {
                return Seen {
                    depth: seen.depth + 1,
                    parent_span: Some(parent.context.span_id()),
                    parent_remote: false,
                };
            }
            if let Some(seen) = Core::seen_under_far(parent, index) {
                return seen;
            }
        }
        Seen { depth: 0, parent_span: remote_parent, parent_remote: remote_parent.is_some() }
    }

    #[cold]
    fn seen_under_far(parent: &Arc<Record>, index: usize) -> Option<Seen> {
        let nearest = Core::nearest(parent.parent(), index)?;
        Some(Seen {
            depth: nearest.seen.get(index).map_or(0, |seen| seen.depth + 1),
            parent_span: Some(nearest.context.span_id()),
            parent_remote: false,
        })
    }

    /// Makes the span described by `described` in this store, held through `holder`,
    /// where `lineage` says.
    #[inline]
    pub(crate) fn new_span(
        &self,
        site: usize,
        holder: Holder,
        described: Described<'_>,
        lineage: Lineage,
        values: &ValueSet<'_>,
        logged: bool,
    ) -> Span {
        let context = lineage.context(&self.sampler);
        let sampled = context.is_sampled();
        let mut mask = self.asked_described(site, &described);
        if !sampled {
            mask &= !self.sampled_only;
            if mask == 0 && self.entries.len() <= 64 && !logged {
                // No output sees it: it is no record, only what its children and the
                // requests it makes need.
                return Span::unrecorded(holder, lineage.into_light(context));
            }
        }
        let mut handle = pool::take();
        let Some(record) = Arc::get_mut(&mut handle) else { return Span::none() };
        let parent = record.begin(described.metadata(), context, lineage);
        record.set_via(Via::Store(holder));
        #[cfg(feature = "log")]
        {
            record.logged = logged;
        }
        let remote_parent = record.remote_parent;
        let mut wants = Wants::NONE;
        let mut new_span = false;
        // The outputs that enabled it, one step per output.
        let mut left = mask;
        while left != 0 {
            let index = left.trailing_zeros() as usize;
            left &= left - 1;
            record.seen.set(index, Core::seen_under(parent.as_ref(), remote_parent, index));
            let entry = &self.entries[index];
            wants.add(entry);
            new_span |= !entry.defaults.skips(edge::NEW_SPAN);
        }
        if self.entries.len() > 64 {
            for (index, entry) in self.entries.iter().enumerate().skip(64) {
                if entry.allows(&record.metadata) && (sampled || entry.wants.sampler.is_none()) {
                    record.seen.set(index, Core::seen_under(parent.as_ref(), remote_parent, index));
                    wants.add(entry);
                    new_span |= !entry.defaults.skips(edge::NEW_SPAN);
                }
            }
        }
        record.timings = wants.timings;
        record.enter_exit = wants.enter_exit;
        if !values.is_empty() || wants.clock {
            let state = record.state_mut();
            if !values.is_empty() {
                state.fields.record(values);
            }
            if wants.clock {
                state.timing = Some(Timing::start());
            }
        }
        if new_span {
            self.each(&handle, Some(&handle), edge::NEW_SPAN, |output, span| {
                output.on_new_span(span, values)
            });
        }
        Span::from_record(handle)
    }

    /// [`asked`](Core::asked), making the metadata only when the answer is not kept.
    #[inline(always)]
    fn asked_described(&self, site: usize, described: &Described<'_>) -> u64 {
        match described {
            Described::Metadata(metadata) => self.asked(site, metadata),
            Described::Site(_) => {
                let me = self as *const Core as usize;
                match ASKED.try_with(|asked| asked.replace((0, 0, 0))) {
                    Ok((known, core, mask)) if known == site && core == me && site != 0 => mask,
                    _ => self.mask(&described.metadata()),
                }
            }
        }
    }

    /// A record of the span `light`, which no output records, held through `holder`: the
    /// one made for it before while that is open, so that every handle of the span finds
    /// the same record by its id, else a new one.
    #[cold]
    pub(crate) fn promote(&self, holder: &Holder, light: &Light) -> Arc<Record> {
        let id = light_id(light.context.span_id());
        // Looked up and registered under one lock: handles of the span asking on two
        // threads at once must not each make a record, one of them unfindable by the id.
        let mut by_id = self.by_id();
        let found = by_id.get(&id).and_then(ById::record);
        if let Some(record) = found.as_ref().filter(|record| record.context == light.context) {
            let record = record.clone();
            drop(by_id);
            drop(found);
            return record;
        }
        let mut handle = pool::take();
        if let Some(record) = Arc::get_mut(&mut handle) {
            record.begin_light(light);
            record.set_via(Via::Store(holder.clone()));
            *record.id.get_mut() = id;
        }
        let earlier = by_id.insert(id, ById::Handle(Arc::downgrade(&handle)));
        // Let go of outside the lock: dropping the last handle of a record closes it, which
        // takes the lock.
        drop(by_id);
        drop((earlier, found));
        handle
    }

    /// Calls the callback `edge` of each output that enabled the span through `f`, unless
    /// the output is known to leave it at its default.
    #[inline]
    fn each<'a>(
        &'a self,
        record: &'a Record,
        handle: Option<&'a Arc<Record>>,
        edge: u8,
        mut f: impl FnMut(&dyn Output, &SpanView<'_>),
    ) {
        record.seen.each(self.entries.len(), |index| {
            let entry = &self.entries[index];
            entry
                .defaults
                .call(&*entry.output, edge, |output| f(output, &self.view(record, handle, index)));
        });
    }

    pub(crate) fn record(&self, record: &Arc<Record>, values: &ValueSet<'_>) {
        if record.seen.is_empty() && !record.is_logged() {
            // A span that no output sees (its trace is not sampled).
            return;
        }
        record.lock().fields.record(values);
        self.each(record, Some(record), edge::RECORD, |output, span| {
            output.on_record(span, values)
        });
    }

    pub(crate) fn follows_from(&self, record: &Arc<Record>, cause: &Arc<Record>) {
        let context = cause.context;
        record.lock().follows_from.push(context);
        for (index, entry) in self.entries.iter().enumerate() {
            if record.seen.enabled(index) && cause.seen.enabled(index) {
                entry.defaults.call(&*entry.output, edge::FOLLOWS_FROM, |output| {
                    output.on_follows_from(
                        &self.view(record, Some(record), index),
                        &self.view(cause, Some(cause), index),
                    )
                });
            }
        }
    }

    pub(crate) fn event(
        &self,
        metadata: &Metadata,
        values: &ValueSet<'_>,
        parent: Option<Arc<Record>>,
        explicit: bool,
    ) {
        let kind = if explicit { Parent::Explicit(None) } else { Parent::Current(None) };
        let event = Event::new(metadata, *values, kind);
        for (index, entry) in self.entries.iter().enumerate() {
            if entry.defaults.skips(edge::EVENT) || !entry.allows(metadata) {
                continue;
            }
            let span = Core::nearest(parent.clone(), index);
            entry.defaults.call(&*entry.output, edge::EVENT, |output| match &span {
                Some(span) => output.on_event(&event, Some(&self.view(span, Some(span), index))),
                None => output.on_event(&event, None),
            });
        }
    }

    pub(crate) fn enter(&self, record: &Arc<Record>) {
        if record.timings {
            if let Some(timing) = &mut record.lock().timing {
                timing.enter();
            }
        }
        if record.enter_exit {
            self.each(record, Some(record), edge::ENTER, |output, span| output.on_enter(span));
        }
    }

    pub(crate) fn exit(&self, record: &Arc<Record>) {
        if record.timings {
            if let Some(timing) = &mut record.lock().timing {
                timing.exit();
            }
        }
        if record.enter_exit {
            self.each(record, Some(record), edge::EXIT, |output, span| output.on_exit(span));
        }
    }

    /// Tells the outputs of this store that the span closed, once.
    #[inline]
    pub(crate) fn close(&self, record: &mut Record) {
        if record.closed {
            return;
        }
        record.closed = true;
        self.each(record, None, edge::CLOSE, |output, span| output.on_close(span));
        let id = *record.id.get_mut();
        if id != 0 {
            let mut by_id = self.by_id();
            // The id of a span without a record may have been given to a record of it made
            // again since: that one keeps it.
            let this: *const Record = record;
            let held = by_id.get(&id).is_some_and(|entry| entry.holds(this));
            // Taken out before it is dropped: dropping a record may close others.
            let removed = if held { by_id.remove(&id) } else { None };
            drop(by_id);
            drop(removed);
        }
    }

    /// Closes a record of whatever kind, through what it was made for.
    pub(crate) fn close_record(record: &mut Record) {
        crate::span::close_record(record)
    }

    /// The time of `record` until now, if the store keeps timings.
    pub(crate) fn busy_idle(record: &Record) -> Option<(std::time::Duration, std::time::Duration)> {
        record.lock().timing.map(|timing| timing.busy_idle(Instant::now()))
    }
}
