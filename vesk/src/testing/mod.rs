//! A subscriber that captures everything, with assertions for tests.
//!
//! [`capture`] runs a closure with a fresh [`Capture`] as the thread's subscriber
//! and returns what it recorded: spans with their name, target, level, fields
//! (and how each was recorded), parent, follows-from links and enter/exit
//! counts; events with their level, target, fields and span; and the timeline of
//! all of it. Scoped defaults are per thread, so tests running in parallel do not
//! see each other's spans.
//!
//! ```
//! use vesk::testing::{self, RecordedValue};
//! use vesk::{event, span, Level};
//!
//! fn parse(input: &str) -> usize {
//!     let span = span!(Level::DEBUG, "parse", input = input, len = ?input.len());
//!     let _entered = span.enter();
//!     event!(Level::INFO, words = input.split(' ').count());
//!     input.len()
//! }
//!
//! let captured = testing::capture(|| {
//!     let outer = span!(Level::INFO, "outer");
//!     outer.in_scope(|| parse("a b"));
//! });
//!
//! let parse = captured.span("parse");
//! parse
//!     .assert_parent("outer")
//!     .assert_field("input", "a b")
//!     .assert_field_debug("len", "3");
//! assert_eq!(parse.level, Level::DEBUG);
//! assert_eq!(parse.entered_count(), 1);
//!
//! let events = captured.events();
//! events[0].assert_in_span("parse").assert_field("words", RecordedValue::U64(2));
//! assert_eq!(
//!     captured.timeline(),
//!     ["new outer", "enter outer", "new parse", "enter parse", "event INFO words=2",
//!      "exit parse", "close parse", "exit outer", "close outer"]
//! );
//! ```

mod exec;
mod records;
mod value;

use std::sync::atomic::{AtomicU8, Ordering};
use std::sync::{Arc, Mutex, MutexGuard};

pub use exec::{block_on, poll_once, yield_now, YieldNow};
pub use records::{Action, Captured, EventData, EventRef, SpanData, SpanRef};
pub use value::RecordedValue;

/// The former name of [`RecordedValue`], which read like the trait of
/// recordable values, [`field::Value`](crate::field::Value).
#[deprecated(since = "0.1.1", note = "renamed to `RecordedValue`")]
pub type Value = RecordedValue;

use crate::dispatch::{self, DefaultGuard, Dispatch};
use crate::field::ValueSet;
use crate::store::{Output, SpanView, Store};
use crate::subscriber::{Event, Parent};
use crate::{LevelFilter, Metadata};
use value::Collector;

/// A subscriber that records everything it is given. Clones share the record.
///
/// ```
/// use vesk::testing::Capture;
/// let capture = Capture::new().with_max_level(vesk::LevelFilter::INFO);
/// capture.run(|| {
///     vesk::event!(vesk::Level::DEBUG, "held back");
///     vesk::event!(vesk::Level::WARN, "kept");
/// });
/// let captured = capture.snapshot();
/// assert_eq!(captured.events().len(), 1);
/// assert_eq!(captured.events()[0].message(), Some("kept"));
/// ```
#[derive(Clone, Debug)]
pub struct Capture {
    recorder: Arc<Recorder>,
    // One dispatch for all uses, so that every span of this capture is known as
    // belonging to the same subscriber.
    dispatch: Dispatch,
}

#[derive(Debug)]
struct Recorder {
    state: Mutex<Captured>,
    /// The threshold of a `LevelFilter`; atomic so that a shared capture can change it.
    filter: AtomicU8,
}

// A panic cannot leave a capture half-updated: its lock is never held while
// user code runs. So tests may use a capture across `catch_unwind`.
impl std::panic::UnwindSafe for Capture {}
impl std::panic::RefUnwindSafe for Capture {}

impl Default for Capture {
    fn default() -> Capture {
        Capture::new()
    }
}

impl From<Capture> for Dispatch {
    fn from(capture: Capture) -> Dispatch {
        capture.dispatch
    }
}

impl From<&Capture> for Dispatch {
    fn from(capture: &Capture) -> Dispatch {
        capture.dispatch.clone()
    }
}

impl Capture {
    /// A capture of every level.
    pub fn new() -> Capture {
        let recorder = Arc::new(Recorder {
            state: Mutex::default(),
            filter: AtomicU8::new(LevelFilter::TRACE.threshold()),
        });
        let dispatch = Dispatch::new(Store::new().with_shared(recorder.clone()));
        Capture { recorder, dispatch }
    }

    /// Captures only what `filter` lets through; the rest is disabled, as if the
    /// program's maximum level were `filter`.
    pub fn with_max_level(self, filter: impl Into<LevelFilter>) -> Capture {
        self.recorder.filter.store(filter.into().threshold(), Ordering::Relaxed);
        self
    }

    /// Runs `f` with this capture as the current thread's subscriber.
    pub fn run<R>(&self, f: impl FnOnce() -> R) -> R {
        dispatch::with_default(self, f)
    }

    /// Makes this capture the current thread's subscriber until the guard is dropped.
    pub fn set_default(&self) -> DefaultGuard {
        dispatch::set_default(self)
    }

    /// A copy of everything recorded so far.
    pub fn snapshot(&self) -> Captured {
        self.recorder.lock().clone()
    }

    /// Forgets the events, the timeline and the spans' recorded fields, links
    /// and counts; spans stay, so that their ids keep their meaning.
    pub fn clear(&self) {
        let mut state = self.recorder.lock();
        state.events.clear();
        state.timeline.clear();
        for span in &mut state.spans {
            span.fields.clear();
            span.follows_from.clear();
            span.entered = 0;
            span.exited = 0;
        }
    }
}

impl Recorder {
    fn lock(&self) -> MutexGuard<'_, Captured> {
        // The lock is never held while user code runs; a poisoned lock can only
        // come from a panic in this module, and the data stays consistent.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Runs `f` on the captured data of `span`, found by its span id, which no other span
    /// shares even when the capture also sits in a fan-out whose ids collide with its own.
    fn with_span(&self, span: &SpanView<'_>, f: impl FnOnce(&mut records::SpanData)) {
        let span_id = span.context().span_id();
        let mut state = self.lock();
        // Recent spans are the likely ones.
        if let Some(span) =
            state.spans.iter_mut().rev().find(|data| data.context.span_id() == span_id)
        {
            f(span);
        }
    }
}

/// Runs `f` with a fresh [`Capture`] as the thread's subscriber and returns what
/// it recorded.
pub fn capture(f: impl FnOnce()) -> Captured {
    capture_with(f).1
}

/// Like [`capture`], also returning what `f` returned.
///
/// ```
/// let (n, captured) = vesk::testing::capture_with(|| {
///     vesk::info!(n = 5);
///     5
/// });
/// assert_eq!(n, 5);
/// captured.events()[0].assert_field("n", 5);
/// ```
pub fn capture_with<R>(f: impl FnOnce() -> R) -> (R, Captured) {
    let capture = Capture::new();
    let result = capture.run(f);
    (result, capture.snapshot())
}

fn collect(values: &ValueSet<'_>) -> Vec<(&'static str, RecordedValue)> {
    let mut collector = Collector::default();
    values.record(&mut collector);
    collector.0
}

fn explicit(parent: Parent) -> bool {
    matches!(parent, Parent::Explicit(_))
}

impl Output for Recorder {
    fn enabled(&self, metadata: &Metadata) -> bool {
        LevelFilter::from_threshold(self.filter.load(Ordering::Relaxed)).allows(metadata.level())
    }

    fn on_new_span(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let metadata = span.metadata();
        let fields = collect(values);
        let id = span.id();
        let parent = span.parent().map(|parent| parent.view().id());
        let mut state = self.lock();
        state.spans.push(records::SpanData {
            id,
            name: metadata.name(),
            target: metadata.target(),
            level: metadata.level(),
            module_path: metadata.module_path(),
            function: metadata.function(),
            file: metadata.file(),
            line: metadata.line(),
            declared_fields: metadata.fields(),
            fields,
            parent,
            explicit_parent: span.has_explicit_parent(),
            follows_from: Vec::new(),
            entered: 0,
            exited: 0,
            closed: false,
            context: span.context(),
        });
        state.timeline.push(Action::New(id));
    }

    fn on_record(&self, span: &SpanView<'_>, values: &ValueSet<'_>) {
        let recorded = collect(values);
        let id = span.id();
        self.with_span(span, |data| {
            for (name, value) in recorded {
                match data.fields.iter_mut().find(|(n, _)| *n == name) {
                    Some(slot) => slot.1 = value,
                    None => data.fields.push((name, value)),
                }
            }
        });
        self.lock().timeline.push(Action::Record(id));
    }

    fn on_follows_from(&self, span: &SpanView<'_>, cause: &SpanView<'_>) {
        let (id, cause) = (span.id(), cause.id());
        self.with_span(span, |data| data.follows_from.push(cause));
        self.lock().timeline.push(Action::FollowsFrom(id, cause));
    }

    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let metadata = event.metadata();
        let fields = collect(event.values());
        let parent = span.map(SpanView::id);
        let mut state = self.lock();
        let index = state.events.len();
        state.events.push(records::EventData {
            level: metadata.level(),
            target: metadata.target(),
            module_path: metadata.module_path(),
            file: metadata.file(),
            line: metadata.line(),
            fields,
            parent,
            explicit_parent: explicit(event.parent()),
        });
        state.timeline.push(Action::Event(index));
    }

    fn on_enter(&self, span: &SpanView<'_>) {
        let id = span.id();
        self.with_span(span, |data| data.entered += 1);
        self.lock().timeline.push(Action::Enter(id));
    }

    fn on_exit(&self, span: &SpanView<'_>) {
        let id = span.id();
        self.with_span(span, |data| data.exited += 1);
        self.lock().timeline.push(Action::Exit(id));
    }

    fn on_close(&self, span: &SpanView<'_>) {
        let id = span.id();
        self.with_span(span, |data| data.closed = true);
        self.lock().timeline.push(Action::Close(id));
    }
}
