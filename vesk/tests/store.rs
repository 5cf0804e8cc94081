//! One store, several outputs: each gets what its own filter lets through, and sees
//! the spans it enabled as a tree of its own, read from the one record of each span.

use std::sync::{Arc, Mutex};

use vesk::field::ValueSet;
use vesk::filter::Filter;
use vesk::print::Printer;
use vesk::store::{Output, SpanFields, SpanView, Store};
use vesk::subscriber::Event;
use vesk::{event, span, Level};

mod support;
use support::Buffer;

/// A program's own output: it notes what it is given, as `new NAME (parent)` and
/// `event MESSAGE in NAME`.
#[derive(Default)]
struct Notes(Mutex<Vec<String>>);

impl Output for Notes {
    fn on_new_span(&self, span: &SpanView<'_>, _values: &ValueSet<'_>) {
        let parent = span.parent().map(|parent| parent.view().name());
        self.0.lock().unwrap().push(format!("new {} ({parent:?})", span.name()));
    }
    fn on_event(&self, event: &Event<'_>, span: Option<&SpanView<'_>>) {
        let mut message = String::new();
        struct Message<'a>(&'a mut String);
        impl vesk::field::Visit for Message<'_> {
            fn record_debug(&mut self, _: &vesk::field::Field, value: &dyn std::fmt::Debug) {
                *self.0 = format!("{value:?}");
            }
        }
        event.values().record(&mut Message(&mut message));
        let span = span.map(SpanView::name);
        self.0.lock().unwrap().push(format!("event {message} in {span:?}"));
    }
}

#[test]
fn two_outputs_with_different_filters_each_get_what_their_filter_asks_for() {
    let printed = Buffer::default();
    let notes = Arc::new(Notes::default());
    let debug: Filter = "debug,app::db=trace,app::noisy=off".parse().unwrap();
    let store = Store::new()
        .with(Printer::new().with_filter(Filter::new(Level::INFO)).with_writer(printed.clone()))
        .with_shared_filtered(notes.clone(), debug);
    assert_eq!(store.max_level_hint(), Some(vesk::LevelFilter::TRACE));
    assert_eq!(store.target_max_level("app::noisy"), Some(vesk::LevelFilter::INFO));
    vesk::dispatch::with_default(store, || {
        let request = span!(target: "app", Level::INFO, "request", id = 7u64);
        let _in_request = request.enter();
        let query = span!(target: "app::db", Level::DEBUG, "query");
        query.in_scope(|| {
            event!(target: "app::db", Level::TRACE, "row");
            event!(target: "app::db", Level::INFO, "rows read");
        });
        event!(target: "app::noisy", Level::WARN, "loud");
        event!(target: "app", Level::DEBUG, "detail");
    });
    assert_eq!(
        printed.text(),
        " INFO app: request{id=7}\n INFO app::db:   request: rows read\n WARN app::noisy:   request: loud\n"
    );
    assert_eq!(
        *notes.0.lock().unwrap(),
        [
            "new request (None)",
            "new query (Some(\"request\"))",
            "event row in Some(\"query\")",
            "event rows read in Some(\"query\")",
            "event detail in Some(\"request\")",
        ]
    );
}

#[test]
fn every_output_reads_the_same_record_of_a_span() {
    /// Notes the fields at close: read in place, or taken into memory of its own (which the
    /// last output told of the close may take without a copy).
    #[derive(Default)]
    struct Seen {
        take: bool,
        notes: Mutex<Vec<(String, u64)>>,
    }
    impl Output for Seen {
        fn on_close(&self, span: &SpanView<'_>) {
            let mut fields = Vec::new();
            if self.take {
                let mut kept = SpanFields::default();
                span.with_state(|state| state.take_fields(&mut kept));
                let names = span.metadata().fields();
                for (index, value) in kept.iter() {
                    fields.push(format!("{}={value:?}", names[index]));
                }
            } else {
                span.fields(|name, value| fields.push(format!("{name}={value:?}")));
            }
            let id = span.context().span_id().to_u64();
            self.notes.lock().unwrap().push((fields.join(" "), id));
        }
    }
    let read = Arc::new(Seen::default());
    let (first, last) = (
        Arc::new(Seen { take: true, ..Seen::default() }),
        Arc::new(Seen { take: true, ..Seen::default() }),
    );
    let store =
        Store::new().with_shared(read.clone()).with_shared(first.clone()).with_shared(last.clone());
    let span = vesk::dispatch::with_default(store, || {
        let span = span!(Level::INFO, "job", n = 1u8, late = vesk::field::Empty);
        span.record("late", "yes");
        let context = span.context().unwrap();
        drop(span);
        context
    });
    let expected = [("n=U64(1) late=Str(\"yes\")".to_string(), span.span_id().to_u64())];
    for seen in [read, first, last] {
        assert_eq!(*seen.notes.lock().unwrap(), expected);
    }
}

#[test]
fn the_callbacks_an_output_implements_keep_being_called_whatever_defaults_run_inside_them() {
    /// Implements `on_close` alone; closing a span records a value on another one, whose
    /// `on_record` (this output's default) runs inside it.
    #[derive(Default)]
    struct Closes {
        other: Mutex<Option<vesk::Span>>,
        closed: Mutex<Vec<&'static str>>,
    }
    impl Output for Closes {
        fn on_close(&self, span: &SpanView<'_>) {
            self.closed.lock().unwrap().push(span.name());
            if let Some(other) = self.other.lock().unwrap().as_ref() {
                other.record("late", 1u8);
            }
        }
    }
    let closes = Arc::new(Closes::default());
    let notes = Arc::new(Notes::default());
    // Last, so that its default `on_record` is the last callback to run inside its `on_close`.
    let store = Store::new().with_shared(notes.clone()).with_shared(closes.clone());
    vesk::dispatch::with_default(store, || {
        *closes.other.lock().unwrap() =
            Some(span!(Level::INFO, "other", late = vesk::field::Empty));
        for _ in 0..3 {
            span!(Level::INFO, "job").in_scope(|| event!(Level::INFO, "working"));
        }
        // Taken out first: closing it locks the slot again.
        let other = closes.other.lock().unwrap().take();
        drop(other);
    });
    assert_eq!(*closes.closed.lock().unwrap(), ["job", "job", "job", "other"]);
    let notes = notes.0.lock().unwrap();
    assert_eq!(notes.iter().filter(|note| note.starts_with("new job")).count(), 3, "{notes:?}");
    assert_eq!(notes.iter().filter(|note| note.starts_with("event")).count(), 3, "{notes:?}");
}
