// What vesk-expand makes of instrumented.rs; rewritten by
// `VESK_SNAPSHOTS=overwrite tools/test-extra/snapshots.sh`, never by hand.
//! Functions of every shape under `#[vesk::instrument]`.
use core::fmt;
use vesk::instrument;
/// An error type for the `err` cases.
#[derive(Debug)]
pub struct Error;
impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter < '_ >) -> fmt::Result {
        f.write_str("error")
    }
}
/// A plain function.
pub fn plain(a: u32, b: & str) -> usize {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "plain", a = a, b = b,);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: usize = loop {};
                return __vesk_attr_fake_return;
            }
            {
                a as usize + b.len()
            }
        }
    }
}
/// Without a return type.
pub fn unit(_a: u32) {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::DEBUG) || ::vesk::if_log_enabled!(::vesk::Level::DEBUG, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::DEBUG, "unit",);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: () = loop {};
                return __vesk_attr_fake_return;
            }
            {}
        }
    }
}
/// `err` and `ret` together, with an early return.
pub fn both(a: u32) -> Result < u32, Error > {
    {}
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
        true
    } else {
        false
    }) {
        __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "both", a = a,);
        __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
    }
    match ::vesk::__private::err_result(::vesk::__private::call_once(move || {
        #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
        if false {
            let __vesk_attr_fake_return: Result < u32, Error > = loop {};
            return __vesk_attr_fake_return;
        }
        {
            if a == 0 {
                return Err(Error);
            }
            Ok(a)
        }
    })) {
        #[allow(clippy::unit_arg)]
        ::core::result::Result::Ok(__vesk_attr_value) => {
            ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = ? __vesk_attr_value);
            ::core::result::Result::Ok(__vesk_attr_value)
        }, ::core::result::Result::Err(__vesk_attr_error) => {
            ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::ERROR, error = % __vesk_attr_error);
            ::core::result::Result::Err(__vesk_attr_error)
        }
    }
}
/// `err` only, with a custom level and format.
pub fn only_err(a: u32) -> Result < (), Error > {
    {}
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
        true
    } else {
        false
    }) {
        __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "only_err", a = a,);
        __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
    }
    match ::vesk::__private::err_result(::vesk::__private::call_once(move || {
        #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
        if false {
            let __vesk_attr_fake_return: Result < (), Error > = loop {};
            return __vesk_attr_fake_return;
        }
        {
            if a > 1 {
                Err(Error)
            } else {
                Ok(())
            }
        }
    })) {
        #[allow(clippy::unit_arg)]
        ::core::result::Result::Ok(__vesk_attr_value) => ::core::result::Result::Ok(__vesk_attr_value), ::core::result::Result::Err(__vesk_attr_error) => {
            ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::WARN, error = ? __vesk_attr_error);
            ::core::result::Result::Err(__vesk_attr_error)
        }
    }
}
/// `ret` only.
pub fn only_ret(a: u32) -> u32 {
    {}
    let __vesk_attr_span;
    let __vesk_attr_guard;
    if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
        true
    } else {
        false
    }) {
        __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "only_ret", a = a,);
        __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
    }
    let __vesk_attr_value = ::vesk::__private::call_once(move || {
        #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
        if false {
            let __vesk_attr_fake_return: u32 = loop {};
            return __vesk_attr_fake_return;
        }
        {
            a + 1
        }
    });
    ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = % __vesk_attr_value);
    __vesk_attr_value
}
/// Custom fields, one of them recorded later.
pub fn custom(a: u32, b: (u8, u8)) -> u8 {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: "strict", ::vesk::Level::INFO, "fields", a = a, x = a + 1, ? b, later = ::vesk::field::Empty, user.id = 3);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: u8 = loop {};
                return __vesk_attr_fake_return;
            }
            {
                vesk::Span::current().record("later", a);
                b.0
            }
        }
    }
}
/// An `async fn`.
pub async fn asynchronous(a: u32) -> u32 {
    {}
    let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "asynchronous", a = a,);
    let __vesk_instrument_future = async move {
        #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
        if false {
            let __vesk_attr_fake_return: u32 = loop {};
            return __vesk_attr_fake_return;
        }
        {
            a
        }
    };
    if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
        ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
    } else {
        __vesk_instrument_future.await
    }
}
/// An `async fn` with both events.
pub async fn asynchronous_both(a: u32) -> Result < u32, Error > {
    {}
    let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "asynchronous_both", a = a,);
    let __vesk_instrument_future = async move {
        let __match_scrutinee = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: Result < u32, Error > = loop {};
                return __vesk_attr_fake_return;
            }
            {
                if a == 0 {
                    Err(Error)
                } else {
                    Ok(a)
                }
            }
        }.await;
        match ::vesk::__private::err_result(__match_scrutinee) {
            #[allow(clippy::unit_arg)]
            ::core::result::Result::Ok(__vesk_attr_value) => {
                ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = ? __vesk_attr_value);
                ::core::result::Result::Ok(__vesk_attr_value)
            }, ::core::result::Result::Err(__vesk_attr_error) => {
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
/// An `async fn` with `err` only.
pub async fn asynchronous_err(a: u32) -> Result < (), Error > {
    {}
    let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "asynchronous_err", a = a,);
    let __vesk_instrument_future = async move {
        match ::vesk::__private::err_result(async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: Result < (), Error > = loop {};
                return __vesk_attr_fake_return;
            }
            {
                if a == 0 {
                    Err(Error)
                } else {
                    Ok(())
                }
            }
        }.await) {
            #[allow(clippy::unit_arg)]
            ::core::result::Result::Ok(__vesk_attr_value) => ::core::result::Result::Ok(__vesk_attr_value), ::core::result::Result::Err(__vesk_attr_error) => {
                ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::ERROR, error = ? __vesk_attr_error);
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
/// An `async fn` with `ret` only, at a custom level and target.
pub async fn asynchronous_ret(a: u32) -> u32 {
    {}
    let __vesk_attr_span = ::vesk::span!(target: "strict::async", ::vesk::Level::TRACE, "asynchronous_ret", a = a,);
    let __vesk_instrument_future = async move {
        let __vesk_attr_value = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: u32 = loop {};
                return __vesk_attr_fake_return;
            }
            {
                a + 1
            }
        }.await;
        ::vesk::event!(target: "strict::async", ::vesk::Level::TRACE, return = % __vesk_attr_value);
        __vesk_attr_value
    };
    if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
        ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
    } else {
        __vesk_instrument_future.await
    }
}
/// An `async fn` with follows-from links.
pub async fn linked(causes: [Option < vesk::Id >; 2]) {
    {}
    let __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "linked",);
    let __vesk_instrument_future = async move {
        #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
        if false {
            let __vesk_attr_fake_return: () = loop {};
            return __vesk_attr_fake_return;
        }
        {}
    };
    if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
        #[allow(unused_parens, for_loops_over_fallibles)]
        for __vesk_attr_cause in (causes) {
            ::vesk::Span::follows_from(& __vesk_attr_span, __vesk_attr_cause);
        } ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
    } else {
        __vesk_instrument_future.await
    }
}
/// One optional cause, as `Span::id` gives it.
pub fn linked_once(cause: Option < vesk::Id >) {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "linked_once", cause = ::vesk::field::debug(& cause),);
            #[allow(unused_parens, for_loops_over_fallibles)]
            for __vesk_attr_cause in (cause) {
                ::vesk::Span::follows_from(& __vesk_attr_span, __vesk_attr_cause);
            }
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: () = loop {};
                return __vesk_attr_fake_return;
            }
            {}
        }
    }
}
/// Causes written as a struct literal.
pub struct Causes {
    /// The linked spans.
    pub ids: [Option < vesk::Id >; 2],
}
impl IntoIterator for Causes {
    type Item = Option < vesk::Id >;
    type IntoIter = core::array::IntoIter < Option < vesk::Id >, 2 >;
    fn into_iter(self) -> Self::IntoIter {
        self.ids.into_iter()
    }
}
/// Causes as a struct literal and in parentheses of the user's own.
pub fn linked_by_struct(a: Option < vesk::Id >) {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "linked_by_struct",);
            #[allow(unused_parens, for_loops_over_fallibles)]
            for __vesk_attr_cause in (Causes {
                ids: [a, None]
            }) {
                ::vesk::Span::follows_from(& __vesk_attr_span, __vesk_attr_cause);
            }
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: () = loop {};
                return __vesk_attr_fake_return;
            }
            {}
        }
    }
}
/// Causes in parentheses of the user's own.
pub fn linked_in_parens(causes: [Option < vesk::Id >; 2]) {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "linked_in_parens",);
            #[allow(unused_parens, for_loops_over_fallibles)]
            for __vesk_attr_cause in ((causes)) {
                ::vesk::Span::follows_from(& __vesk_attr_span, __vesk_attr_cause);
            }
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: () = loop {};
                return __vesk_attr_fake_return;
            }
            {}
        }
    }
}
/// A function that never returns.
pub fn never(code: u32) -> !{
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "never", code = code,);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: _ = loop {};
                return __vesk_attr_fake_return;
            }
            {
                panic!("{}", code)
            }
        }
    }
}
/// A type with instrumented methods.
#[derive(Debug)]
pub struct Thing {
    n: u32,
}
impl Thing {
    /// By reference, with a generic argument and `impl Trait` in both positions.
    pub fn get < T: fmt::Debug > (&self, extra: T, more: impl fmt::Debug) -> impl fmt::Debug {
        {}
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "get", self = ::vesk::field::debug(&self), extra = ::vesk::field::debug(& extra), more = ::vesk::field::debug(& more),);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        let __vesk_attr_value = ::vesk::__private::call_once(move || {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: _ = loop {};
                return __vesk_attr_fake_return;
            }
            {
                let _ = (extra, more);
                self.n
            }
        });
        ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = ? __vesk_attr_value);
        __vesk_attr_value
    }
    /// By mutable reference, skipping the receiver.
    pub fn bump(&mut self, by: u32) {
        {}
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "bump", by = by,);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: () = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    self.n += by;
                }
            }
        }
    }
    /// By value, with a lifetime and a where clause.
    pub fn consume < 'a, S > (self, s: &'a S) -> &'a S where S: fmt::Debug + ? Sized, {
        {}
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), parent: None, ::vesk::Level::INFO, "consume", self = ::vesk::field::debug(&self), s = ::vesk::field::debug(& s),);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: &'a S = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    s
                }
            }
        }
    }
}
/// A trait whose method returns a type that clippy finds complex.
pub trait Pairs {
    /// Splits off a pair.
    #[allow(clippy::type_complexity)]
    fn split(&self) -> Result < (usize, u8), ((usize, u8), (usize, u8)) >;
}
impl Pairs for Thing {
    fn split(&self) -> Result < (usize, u8), ((usize, u8), (usize, u8)) > {
        {}
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "split",);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: Result < (usize, u8), ((usize, u8), (usize, u8)) > = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    Ok((1, 2))
                }
            }
        }
    }
}
/// An empty function with a type parameter that serves only its bound, as a compile-time
/// check; clippy leaves such a function alone, instrumented or not.
pub fn checks_bounds() {
    fn check < T: AsRef < str >> () {
        #![allow(unknown_lints, clippy::extra_unused_type_parameters)]
        {}
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(target: ::core::module_path!(), ::vesk::Level::INFO, "check",);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: () = loop {};
                    return __vesk_attr_fake_return;
                }
                {}
            }
        }
    }
    check::<& str > ();
}
/// A type whose impl block is instrumented as a whole.
#[derive(Debug, Default)]
pub struct Counter {
    n: u64,
}
impl Counter {
    /// Under the block's arguments, `token` skipped.
    pub fn add(&mut self, by: u64, token: u32) -> u64 {
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::DEBUG) || ::vesk::if_log_enabled!(::vesk::Level::DEBUG, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(function: "Counter::add", target: ::core::module_path!(), ::vesk::Level::DEBUG, "add", self = ::vesk::field::debug(&self), by = by,);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: u64 = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    let _ = token;
                    self.n += by;
                    self.n
                }
            }
        }
    }
    /// With its own arguments.
    pub fn checked(&self, limit: u64) -> Result < u64, Error > {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(function: "Counter::checked", target: ::core::module_path!(), ::vesk::Level::INFO, "checked", self = ::vesk::field::debug(&self), limit = limit,);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        match ::vesk::__private::err_result(::vesk::__private::call_once(move || {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: Result < u64, Error > = loop {};
                return __vesk_attr_fake_return;
            }
            {
                if self.n > limit {
                    Err(Error)
                } else {
                    Ok(self.n)
                }
            }
        })) {
            #[allow(clippy::unit_arg)]
            ::core::result::Result::Ok(__vesk_attr_value) => ::core::result::Result::Ok(__vesk_attr_value), ::core::result::Result::Err(__vesk_attr_error) => {
                ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::ERROR, error = % __vesk_attr_error);
                ::core::result::Result::Err(__vesk_attr_error)
            }
        }
    }
    /// Left as written.
    pub fn get(&self) -> u64 {
        self.n
    }
    /// Left as written: a `const fn`.
    pub const fn limit() -> u64 {
        100
    }
    /// An `async fn`.
    pub async fn later(&self, by: u64) -> u64 {
        let __vesk_attr_span = ::vesk::span!(function: "Counter::later", target: ::core::module_path!(), ::vesk::Level::DEBUG, "later", self = ::vesk::field::debug(&self), by = by,);
        let __vesk_instrument_future = async move {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: u64 = loop {};
                return __vesk_attr_fake_return;
            }
            {
                self.n + by
            }
        };
        if ! ::vesk::Span::is_disabled(& __vesk_attr_span) {
            ::vesk::Instrument::instrument(__vesk_instrument_future, __vesk_attr_span).await
        } else {
            __vesk_instrument_future.await
        }
    }
}
/// A trait whose default bodies are instrumented.
pub trait Describe {
    /// Declared only: left as written.
    fn name(&self) -> &'static str;
    /// A default body.
    fn describe(&self, times: usize) -> usize {
        let __vesk_attr_span;
        let __vesk_attr_guard;
        if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
            true
        } else {
            false
        }) {
            __vesk_attr_span = ::vesk::span!(function: "Describe::describe", target: ::core::module_path!(), ::vesk::Level::INFO, "describe", times = times,);
            __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
        }
        let __vesk_attr_value = ::vesk::__private::call_once(move || {
            #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
            if false {
                let __vesk_attr_fake_return: usize = loop {};
                return __vesk_attr_fake_return;
            }
            {
                self.name().len() * times
            }
        });
        ::vesk::event!(target: ::core::module_path!(), ::vesk::Level::INFO, return = ? __vesk_attr_value);
        __vesk_attr_value
    }
}
impl Describe for Counter {
    fn name(&self) -> &'static str {
        #[allow(clippy::suspicious_else_formatting)]
        {
            let __vesk_attr_span;
            let __vesk_attr_guard;
            if ::vesk::level_enabled!(::vesk::Level::INFO) || ::vesk::if_log_enabled!(::vesk::Level::INFO, {
                true
            } else {
                false
            }) {
                __vesk_attr_span = ::vesk::span!(function: "Counter::name", target: ::core::module_path!(), ::vesk::Level::INFO, "name",);
                __vesk_attr_guard = ::vesk::Span::enter(& __vesk_attr_span);
            }
            #[warn(clippy::suspicious_else_formatting)]
            {
                #[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::type_complexity, clippy::unreachable)]
                if false {
                    let __vesk_attr_fake_return: &'static str = loop {};
                    return __vesk_attr_fake_return;
                }
                {
                    "counter"
                }
            }
        }
    }
}
