// What vesk-expand makes of async_trait.rs; rewritten by
// `VESK_SNAPSHOTS=overwrite tools/test-extra/snapshots.sh`, never by hand.
//! Functions already rewritten for `async` methods in traits: the span covers the user's
//! future while it runs, not the creation of the box that holds it.
use std::future::Future;
use std::pin::Pin;
use async_trait::async_trait;
use vesk::testing::{
    block_on, capture, yield_now, RecordedValue
};
use vesk::{
    event, Level
};
#[derive(Debug)]
struct Store {
    items: Vec < u32 >,
}
#[async_trait]
trait Repo {
    async fn get(&self, index: usize) -> Option < u32 >;
    async fn push(&mut self, item: u32) -> usize;
    async fn into_len(self) -> usize;
    async fn check(&self, limit: u32) -> Result < u32, String >;
    async fn describe(&self) -> u32;
}
#[async_trait]
impl Repo for Store {
    async fn get(&self, index: usize) -> Option < u32 > {
        {}
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "get", self = ::vesk::field::debug(&self), index = index, len = self.items.len());
        let __vesk_instrument_future = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: Option < u32 > = loop {};
                return __vesk_attr_fake_return;
            }
            {
                yield_now().await;
                event!(Level::INFO, "looked up");
                self.items.get(index).copied()
            }
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
    async fn push(&mut self, item: u32) -> usize {
        {}
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "push", item = item,);
        let __vesk_instrument_future = async move {
            let __vesk_attr_value = async move {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: usize = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    yield_now().await;
                    self.items.push(item);
                    self.items.len()
                }
            }.await;
            ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = ? __vesk_attr_value);
            __vesk_attr_value
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
    async fn into_len(self) -> usize {
        {}
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::DEBUG, "into_len", self = ::vesk::field::debug(&self),);
        let __vesk_instrument_future = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: usize = loop {};
                return __vesk_attr_fake_return;
            }
            {
                yield_now().await;
                self.items.len()
            }
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
    async fn check(&self, limit: u32) -> Result < u32, String > {
        {}
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "check", limit = limit,);
        let __vesk_instrument_future = async move {
            match ::vesk::__private::err_result(async move {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: Result < u32, String > = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    yield_now().await;
                    match self.items.iter().find(|&& x | x > limit) {
                        Some(x) => Err(format!("{x} is over {limit}")), None => Ok(limit),
                    }
                }
            }.await) {
                #[allow(clippy::unit_arg)]
                ::core::result::Result::Ok(__vesk_attr_value) => ::core::result::Result::Ok(__vesk_attr_value), ::core::result::Result::Err(__vesk_attr_error) => {
                    ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::ERROR, error = % __vesk_attr_error);
                    ::core::result::Result::Err(__vesk_attr_error)
                }
            }
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
    async fn describe(&self) -> u32 {
        {}
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "describe", kind = Self::KIND);
        let __vesk_instrument_future = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: u32 = loop {};
                return __vesk_attr_fake_return;
            }
            {
                yield_now().await;
                self.items.iter().sum()
            }
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
}
impl Store {
    const KIND: &'static str = "store";
}
#[test]
fn the_span_is_named_after_the_method_and_entered_across_awaits() {
    let captured = capture(|| {
        let store = Store {
            items: vec![7, 8]
        };
        assert_eq!(block_on(store.get(1)), Some(8));
    });
    let span = captured.span("get");
    span.assert_field("index", RecordedValue::U64(1)).assert_field("len", RecordedValue::U64(2));
    span.assert_field_debug("self", "Store { items: [7, 8] }");
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("get");
}
#[test]
fn receivers_by_mutable_reference_and_by_value() {
    let captured = capture(|| {
        let mut store = Store {
            items: vec![]
        };
        assert_eq!(block_on(store.push(3)), 1);
        assert_eq!(block_on(store.into_len()), 1);
    });
    let push = captured.span("push");
    push.assert_no_field("self").assert_field("item", RecordedValue::U64(3));
    assert_eq!(push.entered_count(), 2);
    let ret = & captured.events()[0];
    ret.assert_in_span("push").assert_field_debug("return", "1");
    let into_len = captured.span("into_len");
    assert_eq!(into_len.level, Level::DEBUG);
    assert_eq!(into_len.entered_count(), 2);
}
#[test]
fn errors_are_reported_inside_the_span_and_self_type_fields_resolve() {
    let captured = capture(|| {
        let store = Store {
            items: vec![1, 50]
        };
        assert!(block_on(store.check(10)).is_err());
        assert_eq!(block_on(store.describe()), 51);
    });
    let event = & captured.events()[0];
    event.assert_in_span("check").assert_field_display("error", "50 is over 10");
    assert_eq!(event.level, Level::ERROR);
    captured.span("describe").assert_field("kind", "store");
}
fn boxed(x: u32) -> Pin < Box < dyn Future < Output = u32 >>> {
    #![allow(clippy::let_and_return)]
    ::std::boxed::Box::pin(async move {
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "boxed", x = x,);
        let __vesk_instrument_future = async move {
            yield_now().await;
            event!(Level::INFO, "inside");
            x + 1
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    })
}
fn bare(x: u32) -> impl Future < Output = u32 > {
    async move {
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "bare", x = x, doubled = x * 2);
        let __vesk_instrument_future = async move {
            yield_now().await;
            x
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
}
#[test]
fn hand_written_boxed_and_bare_async_blocks() {
    let captured = capture(|| {
        let future = boxed(1);
        assert_eq!(block_on(future), 2);
        assert_eq!(block_on(bare(4)), 4);
    });
    let span = captured.span("boxed");
    span.assert_field("x", RecordedValue::U64(1));
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("boxed");
    let bare = captured.span("bare");
    bare.assert_field("x", RecordedValue::U64(4)).assert_field("doubled", RecordedValue::U64(8));
    assert_eq!(bare.entered_count(), 2);
}
#[allow(unused_must_use, clippy::let_underscore_future)]
fn future_statement_then_macro(x: u32) -> String {
    ::std::boxed::Box::pin(async move {
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "future_statement_then_macro", x = x,);
        let __vesk_instrument_future = async move {
            x
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    });
    format!("{x}")
}
#[allow(unused_must_use, clippy::let_underscore_future)]
fn future_statement_then_let(x: u32) {
    async move {
        let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "future_statement_then_let", x = x,);
        let __vesk_instrument_future = async move {
            x
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    };
    let _y = x;
}
#[test]
fn an_async_block_statement_followed_by_others_keeps_its_semicolon() {
    assert_eq!(future_statement_then_macro(3), "3");
    future_statement_then_let(4);
}
impl Store {
    #[allow(clippy::needless_lifetimes)]
    fn inner_fn_shape < 'a > (&'a self, k: u32) -> Pin < Box < dyn Future < Output = u32 > + 'a >> {
        async fn run(_self: & Store, k: u32) -> u32 {
            {}
            let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "inner_fn_shape", self = ::vesk::field::debug(& _self), k = k, count = _self.items.len(), kind = < Store >::KIND, size = ::core::mem::size_of::< Store > ());
            let __vesk_instrument_future = async move {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: u32 = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    yield_now().await;
                    event!(Level::INFO, "running");
                    _self.items.len() as u32 + k
                }
            };
            if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
                ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
            } else {
                __vesk_instrument_future.await
            }
        }
        Box::pin(run(self, k))
    }
}
#[test]
fn inner_async_fn_gets_the_outer_name_and_self_fields() {
    let captured = capture(|| {
        let store = Store {
            items: vec![1, 2, 3]
        };
        assert_eq!(block_on(store.inner_fn_shape(10)), 13);
    });
    let span = captured.span("inner_fn_shape");
    span.assert_field("k", RecordedValue::U64(10)).assert_field("count", RecordedValue::U64(3)).assert_field("kind", "store").assert_field("size", RecordedValue::U64(std::mem::size_of::< Store > () as u64)).assert_field_debug("self", "Store { items: [1, 2, 3] }");
    assert_eq!(span.entered_count(), 2);
    captured.events()[0].assert_in_span("inner_fn_shape");
}
