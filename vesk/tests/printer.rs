//! The printing subscriber's output format.

use std::io::Write;
use std::sync::{Arc, Mutex};

use vesk::print::Printer;
use vesk::{event, field, span, Instrument, Level, LevelFilter};

#[derive(Clone, Default)]
struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Buffer {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).unwrap()
    }
}

impl Write for Buffer {
    fn write(&mut self, bytes: &[u8]) -> std::io::Result<usize> {
        self.0.lock().unwrap().extend_from_slice(bytes);
        Ok(bytes.len())
    }
    fn flush(&mut self) -> std::io::Result<()> {
        Ok(())
    }
}

fn printed(filter: LevelFilter, f: impl FnOnce()) -> String {
    let buffer = Buffer::default();
    let printer = Printer::new().with_max_level(filter).with_writer(buffer.clone());
    vesk::dispatch::with_default(printer, f);
    buffer.text()
}

#[test]
fn lines_show_level_target_nesting_and_fields() {
    let text = printed(LevelFilter::TRACE, || {
        let outer = span!(target: "shop", Level::INFO, "checkout",
            user = "ada", n = 2u8, ok = true, items = ?["tea"], total = field::Empty);
        let _outer = outer.enter();
        let inner = span!(target: "shop", Level::DEBUG, "price", item = %"tea");
        inner.in_scope(|| {
            event!(target: "shop", Level::DEBUG, return = ?Some(4));
            event!(target: "shop", Level::ERROR, error = %"no price", code = -1i32);
        });
        let _bare = span!(target: "shop", Level::TRACE, "bare");
        outer.record("total", 4u32);
        event!(target: "shop", Level::WARN, total = 4u32, "done in {} steps", 2);
        event!(target: "shop", parent: None, Level::INFO, "outside");
    });
    assert_eq!(
        text,
        concat!(
            " INFO shop: checkout{user=\"ada\" n=2 ok=true items=[\"tea\"]}\n",
            "DEBUG shop:   price{item=tea}\n",
            "DEBUG shop:     price: return=Some(4)\n",
            "ERROR shop:     price: error=no price code=-1\n",
            "TRACE shop:   bare\n",
            " INFO shop: checkout: recorded total=4\n",
            " WARN shop:   checkout: done in 2 steps total=4\n",
            " INFO shop: outside\n",
        )
    );
}

#[test]
fn filtered_levels_are_not_printed_and_async_spans_nest() {
    let text = printed(LevelFilter::INFO, || {
        let future = async {
            event!(target: "t", Level::DEBUG, "hidden");
            event!(target: "t", Level::INFO, "shown");
        }
        .instrument(span!(target: "t", Level::INFO, "task"));
        let _hidden = span!(target: "t", Level::DEBUG, "hidden_span");
        vesk::testing::block_on(future);
    });
    assert_eq!(text, " INFO t: task\n INFO t:   task: shown\n");
}
