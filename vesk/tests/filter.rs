//! Filter directives: the parser's accepted and refused input, and filtering of
//! instrumented functions end to end.

use vesk::filter::Filter;
use vesk::print::Printer;
use vesk::{Level, LevelFilter};

mod support;
use support::Buffer;

/// Directives, the level they give some targets, and the directives written back.
type GoodCase = (&'static str, &'static [(&'static str, LevelFilter)], &'static str);

#[test]
fn good_directives_give_each_target_the_most_specific_level() {
    use LevelFilter as L;
    let cases: &[GoodCase] = &[
        ("", &[("any", L::OFF)], "off"),
        ("info", &[("any", L::INFO), ("a::b", L::INFO)], "info"),
        ("WARN", &[("any", L::WARN)], "warn"),
        (
            "my_app",
            &[("my_app", L::TRACE), ("my_app::x", L::TRACE), ("other", L::OFF)],
            "off,my_app=trace",
        ),
        (
            "warn,my_app=debug,my_app::db=trace,off_crate=off",
            &[
                ("my_app", L::DEBUG),
                ("my_app::http::client", L::DEBUG),
                ("my_app::db", L::TRACE),
                ("my_app::db::pool", L::TRACE),
                ("my_app::dbx", L::DEBUG), // `::` boundaries only
                ("my_application", L::WARN),
                ("off_crate::inner", L::OFF),
                ("elsewhere", L::WARN),
            ],
            "warn,my_app=debug,my_app::db=trace,off_crate=off",
        ),
        // Spaces around directives and an empty one are fine; a later directive
        // for the same target or the default wins.
        (
            " debug , a=info,, a = error ,trace ",
            &[("a", L::ERROR), ("b", L::TRACE)],
            "trace,a=error",
        ),
        (
            "disk=Info,bench::words=off",
            &[("disk", L::INFO), ("bench::words", L::OFF), ("bench", L::OFF)],
            "off,disk=info,bench::words=off",
        ),
    ];
    for (directives, levels, written) in cases {
        let filter: Filter = directives.parse().unwrap_or_else(|e| panic!("{directives:?}: {e}"));
        for (target, level) in *levels {
            assert_eq!(filter.level_for(target), *level, "{directives:?} for {target:?}");
        }
        assert_eq!(filter.to_string(), *written, "{directives:?} written back");
        assert_eq!(
            filter.to_string().parse::<Filter>().unwrap(),
            filter,
            "{directives:?} round trip"
        );
    }
}

#[test]
fn bad_directives_are_named_with_what_was_expected() {
    let level = "expected a level after `=`: trace, debug, info, warn, error or off";
    let span_filter = "span and field filters (`target[span{field=value}]=level`) are not \
                       supported: expected `target=level`, a target or a level";
    let message_filter = "message filters (`directives/regex`) are not supported: expected \
                          `target=level`, a target or a level";
    let cases: &[(&str, &[&str], String)] = &[
        ("my_app=loud", &["my_app=loud"], format!("invalid filter directive `my_app=loud`: {level}")),
        ("my_app=", &["my_app="], format!("invalid filter directive `my_app=`: {level}")),
        ("a=b=c", &["a=b=c"], format!("invalid filter directive `a=b=c`: {level}")),
        (
            "=debug",
            &["=debug"],
            "invalid filter directive `=debug`: expected a target before `=`, such as `my_app::db`".into(),
        ),
        (
            "my app=debug",
            &["my app=debug"],
            "invalid filter directive `my app=debug`: expected a target without spaces, such as `my_app::db`".into(),
        ),
        (
            "my_app::=debug",
            &["my_app::=debug"],
            "invalid filter directive `my_app::=debug`: expected a target whose `::` separates names, such as `my_app::db`".into(),
        ),
        // Forms of other filters are refused, not taken as targets.
        (
            "info,app[x]=debug",
            &["app[x]=debug"],
            format!("invalid filter directive `app[x]=debug`: {span_filter}"),
        ),
        (
            "app[request{id=7}]=debug",
            &["app[request{id=7}]=debug"],
            format!("invalid filter directive `app[request{{id=7}}]=debug`: {span_filter}"),
        ),
        ("[x]", &["[x]"], format!("invalid filter directive `[x]`: {span_filter}")),
        (
            "info,app=debug/retr(y|ies)",
            &["app=debug/retr(y|ies)"],
            format!("invalid filter directive `app=debug/retr(y|ies)`: {message_filter}"),
        ),
        // Every wrong directive is reported; the good ones do not hide them.
        (
            "info,a=loud,b=debug,=x",
            &["a=loud", "=x"],
            format!(
                "invalid filter directive `a=loud`: {level}; invalid filter directive `=x`: \
                 expected a target before `=`, such as `my_app::db`"
            ),
        ),
    ];
    for (directives, named, message) in cases {
        let error = directives.parse::<Filter>().expect_err(directives);
        assert_eq!(error.to_string(), *message, "{directives:?}");
        assert_eq!(error.directives().collect::<Vec<_>>(), *named, "{directives:?}");
    }
}

#[test]
fn the_environment_variable_is_read_with_a_default() {
    // The variable is this test's alone: no other test of this binary reads it.
    let name = "VESK_LOG_TEST_FILTER_ONLY";
    std::env::remove_var(name);
    assert_eq!(Filter::from_var_or(name, "warn").unwrap().to_string(), "warn");
    std::env::set_var(name, "  ");
    assert_eq!(Filter::from_var_or(name, "warn").unwrap().to_string(), "warn");
    std::env::set_var(name, "debug,a=off");
    assert_eq!(Filter::from_var_or(name, "warn").unwrap().to_string(), "debug,a=off");
    std::env::set_var(name, "debug,a=nope");
    let error = Filter::from_var_or(name, "warn").unwrap_err();
    assert!(
        error
            .to_string()
            .starts_with("VESK_LOG_TEST_FILTER_ONLY: invalid filter directive `a=nope`"),
        "{error}"
    );
    std::env::remove_var(name);
}

mod shop {
    pub mod db {
        #[vesk::instrument(level = "debug", ret)]
        pub fn query(sql: &str) -> usize {
            sql.len()
        }
    }

    #[vesk::instrument(level = "debug")]
    pub fn price(item: &str) -> u32 {
        vesk::event!(vesk::Level::TRACE, "looking up {}", item);
        item.len() as u32
    }

    #[vesk::instrument]
    pub fn checkout(items: &[&str]) -> u32 {
        db::query("select");
        items.iter().map(|item| price(item)).sum()
    }
}

#[test]
fn directives_filter_instrumented_functions_by_module() {
    let prefix = module_path!();
    let filter: Filter =
        format!("warn,{prefix}::shop=info,{prefix}::shop::db=debug").parse().unwrap();
    let buffer = Buffer::default();
    let printer = Printer::new().with_filter(filter).with_writer(buffer.clone());
    let total = vesk::dispatch::with_default(printer, || shop::checkout(&["tea", "scone"]));
    assert_eq!(total, 8);
    assert_eq!(
        buffer.text(),
        format!(
            " INFO {prefix}::shop: checkout{{items=[\"tea\", \"scone\"]}}\n\
             DEBUG {prefix}::shop::db:   query{{sql=\"select\"}}\n\
             DEBUG {prefix}::shop::db:     query: return=6\n"
        ),
        "`price` is DEBUG under `shop=info`; `query` passes under `shop::db=debug`"
    );
    assert!(Filter::new(Level::INFO).allows("x", Level::WARN));
}
