//! `#[vesk::instrument]` on impl blocks and trait definitions, observed with the capturing
//! subscriber: every function with a body inside gets the block's span, a function's own
//! attribute replaces the block's arguments, `skip_instrument` and `const fn` stay as
//! written, and each span's call site carries the function's name qualified by its type or
//! trait.

use std::future::Future;
use std::pin::Pin;

use vesk::testing::{self, block_on, RecordedValue};
use vesk::{instrument, Level};

#[derive(Debug, Default)]
struct Account {
    balance: u64,
}

#[vesk::instrument(level = "debug", skip(pin, self))]
impl Account {
    pub fn deposit(&mut self, amount: u64) -> u64 {
        self.balance += amount;
        self.balance
    }

    fn withdraw(&mut self, amount: u64, pin: u16) -> Result<u64, String> {
        if pin != 1234 {
            return Err("wrong pin".into());
        }
        self.balance -= amount;
        Ok(self.balance)
    }

    // Its own arguments, not the block's: one span, at INFO, with `ret` and `self` recorded.
    #[instrument(ret)]
    fn balance(&self) -> u64 {
        self.balance
    }

    #[vesk::skip_instrument]
    fn hot(&self) -> u64 {
        self.balance
    }

    const fn limit() -> u64 {
        1000
    }

    async fn later(&self, delay: u32) -> u32 {
        delay * 2
    }

    #[cfg(any())]
    fn removed(&self) {}

    #[cfg(test)]
    fn kept(&self, n: u8) -> u8 {
        n
    }
}

#[test]
fn every_function_of_an_impl_block_gets_the_blocks_span() {
    const LIMIT: u64 = Account::limit(); // left a `const fn`
    let captured = testing::capture(|| {
        let mut account = Account::default();
        assert_eq!(account.deposit(50), 50);
        assert_eq!(account.withdraw(20, 1234), Ok(30));
        assert_eq!(account.withdraw(1, 1), Err("wrong pin".into()));
        assert_eq!(account.balance(), 30);
        assert_eq!(account.hot(), 30);
        assert_eq!(block_on(account.later(4)), 8);
        assert_eq!(account.kept(7), 7);
        assert_eq!(LIMIT, 1000);
    });
    let deposit = captured.span("deposit");
    assert_eq!(deposit.level, Level::DEBUG);
    assert_eq!(deposit.function, Some("Account::deposit"));
    deposit.assert_field("amount", RecordedValue::U64(50)).assert_no_field("self");
    // `skip(pin)` skips it where there is one, and is no error where there is none.
    let withdrawals = captured.spans_named("withdraw");
    assert_eq!(withdrawals.len(), 2);
    withdrawals[0].assert_field("amount", RecordedValue::U64(20)).assert_no_field("pin");

    let balance = captured.span("balance");
    assert_eq!(balance.level, Level::INFO);
    assert_eq!(balance.function, Some("Account::balance"));
    balance.assert_field_debug("self", "Account { balance: 30 }");
    balance.events()[0].assert_field_debug("return", "30");

    assert!(captured.spans_named("hot").is_empty());
    assert!(captured.spans_named("limit").is_empty());
    let later = captured.span("later");
    later.assert_field("delay", RecordedValue::U64(4));
    assert_eq!(later.entered_count(), 1);
    assert_eq!(captured.span("kept").function, Some("Account::kept"));
    assert_eq!(captured.spans().len(), 6);
}

trait Shape {
    fn area(&self) -> f64;
    fn describe(&self, precision: usize) -> String {
        format!("{:.*}", precision, self.area())
    }
}

#[derive(Debug)]
struct Square(f64);

// A trait impl: its functions are qualified by the type.
#[instrument(err, fields(side = self.0))]
impl Square {
    fn checked(&self) -> Result<f64, String> {
        if self.0 < 0.0 {
            Err("negative side".into())
        } else {
            Ok(self.0)
        }
    }
}

#[instrument(skip_all)]
impl Shape for Square {
    fn area(&self) -> f64 {
        self.0 * self.0
    }
}

// A trait definition: its default bodies are instrumented, its declarations stay as written.
#[instrument(target = "shapes", ret, skip(self))]
trait Named {
    fn name(&self) -> &'static str;
    fn shout(&self, times: usize) -> String {
        self.name().repeat(times).to_uppercase()
    }
}

impl Named for Square {
    fn name(&self) -> &'static str {
        "sq"
    }
}

#[test]
fn trait_impls_and_trait_definitions() {
    let captured = testing::capture(|| {
        let square = Square(2.0);
        assert_eq!(square.describe(1), "4.0");
        assert_eq!(square.shout(2), "SQSQ");
        assert!(Square(-1.0).checked().is_err());
    });
    let area = captured.span("area");
    assert_eq!(area.function, Some("Square::area"));
    assert!(area.fields.is_empty());
    assert!(captured.spans_named("describe").is_empty()); // a default of an uninstrumented trait

    let shout = captured.span("shout");
    assert_eq!(shout.target, "shapes");
    assert_eq!(shout.function, Some("Named::shout"));
    shout.assert_field("times", RecordedValue::U64(2));
    shout.events()[0].assert_field_debug("return", "\"SQSQ\"");
    assert!(captured.spans_named("name").is_empty());

    let checked = captured.span("checked");
    checked.assert_field("side", RecordedValue::F64(-1.0));
    checked.events()[0].assert_field_display("error", "negative side");
}

// Async-trait shapes, as an async-trait macro writes them (above or below the attribute).
trait Store {
    fn get(&self, key: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>>;
    fn put(&self, key: u32) -> Pin<Box<dyn Future<Output = ()> + Send + '_>>;
}

#[derive(Debug)]
struct Memory;

#[instrument(level = "warn")]
impl Store for Memory {
    fn get(&self, key: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
        Box::pin(async move { key + 1 })
    }
    fn put(&self, key: u32) -> Pin<Box<dyn Future<Output = ()> + Send + '_>> {
        async fn run(_self: &Memory, key: u32) {
            let _ = key;
        }
        Box::pin(run(self, key))
    }
}

#[test]
fn async_trait_shapes_get_the_span_on_their_future() {
    let captured = testing::capture(|| {
        let store = Memory;
        assert_eq!(block_on(store.get(1)), 2);
        block_on(store.put(5));
    });
    let get = captured.span("get");
    assert_eq!(get.level, Level::WARN);
    assert_eq!(get.entered_count(), 1);
    assert_eq!(get.function, Some("Memory::get"));
    let put = captured.span("put");
    put.assert_field("key", RecordedValue::U64(5));
    assert_eq!(put.function, Some("Memory::put"));
}

// A block that a declarative macro writes: its functions and the attribute's arguments come
// in as fragments.
macro_rules! counter {
    ($name:ident, $ty:ty, $level:literal, $vis:vis $method:ident, $param:ident: $pty:ty,
     #[$own:meta] $other:ident $body:block) => {
        #[derive(Debug, Default)]
        struct $name(u32);

        #[vesk::instrument(level = $level)]
        impl $name {
            $vis fn $method(&mut self, $param: $pty) -> $ty {
                self.0 += $param;
                self.0
            }
            #[$own]
            fn $other(&self) -> u32 $body
        }
    };
}

counter!(Clicks, u32, "trace", pub(crate) click, by: u32, #[vesk::instrument(ret)] zero { 0 });

// A function that a macro passes into the block as `$f:item`, through a second macro.
macro_rules! with_item {
    ($f:item) => {
        #[vesk::instrument(level = "warn")]
        impl Clicks {
            $f
        }
    };
}

macro_rules! pass_item {
    ($f:item) => {
        with_item!($f);
    };
}

pass_item!(
    fn reset(&mut self) {
        self.0 = 0;
    }
);

#[test]
fn blocks_written_by_declarative_macros() {
    let captured = testing::capture(|| {
        let mut clicks = Clicks::default();
        assert_eq!(clicks.click(3), 3);
        assert_eq!(clicks.zero(), 0);
        clicks.reset();
    });
    let click = captured.span("click");
    assert_eq!(click.level, Level::TRACE);
    click.assert_field("by", RecordedValue::U64(3));
    assert_eq!(click.function, Some("Clicks::click"));
    // Its own attribute, passed in as a `$m:meta` fragment: one span, at INFO, with `ret`.
    let zero = captured.span("zero");
    assert_eq!(zero.level, Level::INFO);
    zero.events()[0].assert_field_debug("return", "0");
    let reset = captured.span("reset");
    assert_eq!((reset.level, reset.function), (Level::WARN, Some("Clicks::reset")));
}

// Generic blocks: the qualified name leaves the generic arguments out.
#[derive(Debug)]
struct Wrapper<T>(T);

#[instrument]
impl<T: std::fmt::Debug + Clone> Wrapper<T>
where
    T: PartialEq,
{
    fn get(&self) -> T {
        self.0.clone()
    }
}

#[test]
fn generic_blocks_name_their_type_without_its_arguments() {
    let captured = testing::capture(|| {
        assert_eq!(Wrapper(5u8).get(), 5);
    });
    assert_eq!(captured.span("get").function, Some("Wrapper::get"));
}

// A function's own attribute without the block's: the spans of functions under the
// attribute alone carry no qualified name, as before.
#[instrument]
fn alone() {}

#[test]
fn a_function_on_its_own_carries_no_qualified_name() {
    let captured = testing::capture(alone);
    assert_eq!(captured.span("alone").function, None);
}

// What the attribute writes is a form of `span!` that users may write too.
#[test]
fn span_takes_a_function_name_in_each_of_its_forms() {
    let captured = testing::capture(|| {
        let id = 3u32;
        let name = "ada";
        let _a = vesk::span!(function: "Cart::add", target: "shop", Level::INFO, "add", id = id);
        let _b = vesk::span!(function: concat!("Cart", "::pay"), target: "shop", parent: None,
            Level::INFO, "pay", ?id);
        let _c = vesk::span!(function: "Cart::get", target: "shop", Level::INFO, "get", %name);
    });
    assert_eq!(captured.span("add").function, Some("Cart::add"));
    let pay = captured.span("pay");
    assert_eq!(pay.function, Some("Cart::pay"));
    pay.assert_root().assert_field_debug("id", "3");
    assert_eq!(captured.span("get").function, Some("Cart::get"));
}

// A function's own attribute or marker under `cfg_attr` applies where its predicate holds,
// with no second span from the block's arguments, and the block's apply where it does not.
#[derive(Debug)]
struct Gauge(u32);

#[instrument(level = "debug")]
impl Gauge {
    #[cfg_attr(all(), instrument(ret))]
    fn read(&self) -> u32 {
        self.0
    }
    #[cfg_attr(any(), vesk::instrument(ret))]
    fn peek(&self) -> u32 {
        self.0
    }
    #[cfg_attr(all(), inline, cfg_attr(all(), vesk::skip_instrument))]
    fn hot(&self) -> u32 {
        self.0
    }
    // Another attribute macro, which the block hands the instrumented function on to.
    #[vesk_macros::__copy_through_core]
    fn copied(&self) -> u32 {
        self.0
    }
}

#[test]
fn an_own_attribute_under_cfg_attr_replaces_the_blocks_arguments() {
    let captured = testing::capture(|| {
        let gauge = Gauge(4);
        assert_eq!(gauge.read() + gauge.peek() + gauge.hot() + gauge.copied(), 16);
    });
    assert_eq!(captured.spans_named("copied").len(), 1);
    let read = captured.spans_named("read");
    assert_eq!(read.len(), 1);
    assert_eq!((read[0].level, read[0].function), (Level::INFO, Some("Gauge::read")));
    read[0].events()[0].assert_field_debug("return", "4");
    let peek = captured.span("peek");
    assert_eq!(peek.level, Level::DEBUG);
    assert!(peek.events().is_empty());
    assert!(captured.spans_named("hot").is_empty());
    assert_eq!(captured.spans().len(), 3);
}
