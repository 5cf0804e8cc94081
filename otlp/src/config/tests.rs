use std::collections::HashMap;

use super::*;

/// A builder, an environment, and the expected result.
type Case = (Builder, Vec<(&'static str, &'static str)>, &'static str);

fn resolve(builder: Builder, env: &[(&str, &str)]) -> Result<Config, Error> {
    let env: HashMap<String, String> =
        env.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect();
    builder.resolve(&move |name| env.get(name).cloned())
}

fn url(builder: Builder, env: &[(&str, &str)]) -> String {
    resolve(builder, env).map(|config| config.url).unwrap_or_else(|e| format!("error: {e}"))
}

#[test]
fn the_endpoint_comes_from_the_builder_then_the_environment() {
    let traces = ("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "http://t:1/custom");
    let base = ("OTEL_EXPORTER_OTLP_ENDPOINT", "http://b:2/otlp/");
    let cases: Vec<Case> = vec![
        (builder(), vec![], "http://localhost:4318/v1/traces"),
        (builder(), vec![base], "http://b:2/otlp/v1/traces"),
        (builder(), vec![base, traces], "http://t:1/custom"),
        (builder(), vec![("OTEL_EXPORTER_OTLP_ENDPOINT", " ")], "http://localhost:4318/v1/traces"),
        (builder().endpoint("http://x:3"), vec![base, traces], "http://x:3/v1/traces"),
        (builder().traces_endpoint("http://x:3/in"), vec![base], "http://x:3/in"),
        (
            builder().endpoint("localhost:4318"),
            vec![],
            "error: the endpoint `localhost:4318` must start with http:// or https://",
        ),
        (builder().endpoint("http://"), vec![], "error: the endpoint `http://` is not a URL"),
        (builder().endpoint("http://[::1]:4318"), vec![], "http://[::1]:4318/v1/traces"),
        (builder().traces_endpoint("http://u:p@h:4318/in"), vec![], "http://u:p@h:4318/in"),
        (
            builder().endpoint("http://h:43a8"),
            vec![],
            "error: the endpoint `http://h:43a8` has a port that is not a number",
        ),
        (
            builder().endpoint("http://[::1]:70000"),
            vec![],
            "error: the endpoint `http://[::1]:70000` has a port that is not a number",
        ),
        (
            builder().traces_endpoint("http://h/v1/traces?x=1"),
            vec![],
            "error: the endpoint `http://h/v1/traces?x=1` must not have a query",
        ),
        // One not valid in the environment is ignored: the next one counts.
        (
            builder(),
            vec![base, ("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "ftp://h")],
            "http://b:2/otlp/v1/traces",
        ),
        (
            builder(),
            vec![("OTEL_EXPORTER_OTLP_ENDPOINT", "ftp://h")],
            "http://localhost:4318/v1/traces",
        ),
    ];
    for (builder, env, expected) in cases {
        assert_eq!(url(builder, &env), expected);
    }
    #[cfg(not(feature = "tls"))]
    assert_eq!(
        url(builder().endpoint("https://h"), &[]),
        "error: the endpoint `https://h` needs the `tls` feature of vesk-otlp"
    );
}

#[test]
fn headers_come_from_both_variables_and_the_builder_last() {
    let config = resolve(
        builder().header("X-Key", "from code"),
        &[
            ("OTEL_EXPORTER_OTLP_HEADERS", "x-key=env, x-tenant=a%20b ,"),
            ("OTEL_EXPORTER_OTLP_TRACES_HEADERS", "x-tenant=traces%2C1"),
        ],
    )
    .unwrap();
    let headers: Vec<(String, String)> = config
        .headers
        .iter()
        .map(|(name, value)| (name.to_string(), value.to_str().unwrap().to_string()))
        .collect();
    assert_eq!(
        headers,
        [
            ("x-tenant".to_string(), "traces,1".to_string()),
            ("x-key".to_string(), "from code".to_string())
        ]
    );
}

#[test]
fn bad_values_given_to_the_builder_are_errors_that_name_them() {
    let cases: Vec<Case> = vec![
        (
            builder().header("k", "secret\nvalue"),
            vec![],
            "a header given to the builder: the value of `k` is not a valid header value",
        ),
        (
            builder().header("bad name", "v"),
            vec![],
            "a header given to the builder: `bad name` is not a valid header name",
        ),
        (builder().batch_size(0), vec![], "the batch size and the queue size must be at least 1"),
        (builder().queue_size(0), vec![], "the batch size and the queue size must be at least 1"),
        (
            builder().schedule_delay(Duration::ZERO),
            vec![],
            "the schedule delay and the export timeout must be more than 0",
        ),
        (
            builder().export_timeout(Duration::ZERO),
            vec![],
            "the schedule delay and the export timeout must be more than 0",
        ),
        (
            builder().sampler(Sampler::trace_id_ratio(1.5)),
            vec![],
            "the sampler's ratio must be from 0 to 1, not 1.5",
        ),
        // Errors of the builder come first, whatever the environment says.
        (
            builder().batch_size(0),
            vec![("OTEL_SDK_DISABLED", "true")],
            "the batch size and the queue size must be at least 1",
        ),
    ];
    for (builder, env, expected) in cases {
        let error = resolve(builder, &env).err().map(|e| e.to_string());
        assert_eq!(error.as_deref(), Some(expected));
    }
}

#[test]
fn values_of_the_environment_that_are_not_valid_are_warned_of_once_and_ignored() {
    let cases: Vec<(&str, &str, &str)> = vec![
        ("OTEL_EXPORTER_OTLP_TIMEOUT", "5s", "`5s` is not a number of milliseconds above 0"),
        ("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "0", "`0` is not a number of milliseconds above 0"),
        ("OTEL_BSP_SCHEDULE_DELAY", "soon", "`soon` is not a number of milliseconds above 0"),
        ("OTEL_BSP_EXPORT_TIMEOUT", "-1", "`-1` is not a number of milliseconds above 0"),
        ("OTEL_BSP_MAX_QUEUE_SIZE", "0", "`0` is not a number of spans above 0"),
        ("OTEL_BSP_MAX_EXPORT_BATCH_SIZE", "lots", "`lots` is not a number of spans above 0"),
        ("OTEL_EXPORTER_OTLP_COMPRESSION", "zstd", "`zstd` is not `gzip` or `none`"),
        ("OTEL_EXPORTER_OTLP_TRACES_COMPRESSION", "yes", "`yes` is not `gzip` or `none`"),
        (
            "OTEL_EXPORTER_OTLP_TRACES_PROTOCOL",
            "grpc",
            "`grpc` is not `http/protobuf`, the one protocol vesk-otlp sends",
        ),
        ("OTEL_SDK_DISABLED", "yes", "`yes` is not `true` or `false`"),
        (
            "OTEL_TRACES_SAMPLER",
            "jaeger_remote",
            "`jaeger_remote` is not a sampler vesk-otlp knows",
        ),
        ("OTEL_RESOURCE_ATTRIBUTES", "region", "an entry is not of the form key=value"),
        (
            "OTEL_EXPORTER_OTLP_ENDPOINT",
            "http://user:t0ken@h:port",
            "the endpoint `http://***@h:port` has a port that is not a number",
        ),
        // A header's value is never shown: it may be a credential.
        (
            "OTEL_EXPORTER_OTLP_HEADERS",
            "authorization: Bearer t0ken",
            "an entry is not of the form key=value",
        ),
        ("OTEL_EXPORTER_OTLP_HEADERS", "=t0ken", "an entry has no key"),
        ("OTEL_EXPORTER_OTLP_HEADERS", "k=%FF", "the value of `k` is not UTF-8 once decoded"),
        (
            "OTEL_EXPORTER_OTLP_TRACES_HEADERS",
            "bad name=t0ken",
            "`bad name` is not a valid header name",
        ),
        (
            "OTEL_EXPORTER_OTLP_HEADERS",
            "k=t0\u{1}ken",
            "the value of `k` is not a valid header value",
        ),
    ];
    for (name, value, why) in cases {
        let config = resolve(builder(), &[(name, value)]).unwrap();
        assert_eq!(config.warnings, [format!("{name}: {why}; ignored")], "{name}={value}");
        assert!(!config.warnings[0].contains("t0ken"), "{:?}", config.warnings);
        let defaults = resolve(builder(), &[]).unwrap();
        assert_eq!(
            (config.timeout, config.schedule_delay, config.export_timeout),
            (defaults.timeout, defaults.schedule_delay, defaults.export_timeout),
        );
        assert_eq!((config.queue_size, config.batch_size), (2048, 512));
        assert_eq!((config.compression, config.disabled), (Compression::None, false));
        assert!(config.headers.is_empty() && config.resource_attributes.is_empty());
        assert_eq!(config.url, "http://localhost:4318/v1/traces");
    }
    // Headers: all of a variable or none of it.
    let config = resolve(
        builder(),
        &[
            ("OTEL_EXPORTER_OTLP_HEADERS", "a=1"),
            ("OTEL_EXPORTER_OTLP_TRACES_HEADERS", "b=2,bad name=3"),
        ],
    )
    .unwrap();
    let names: Vec<&str> = config.headers.iter().map(|(name, _)| name.as_str()).collect();
    assert_eq!(names, ["a"]);
}

#[test]
fn the_batch_settings_compression_and_sdk_switch_come_from_the_builder_then_the_environment() {
    let env = [
        ("OTEL_BSP_SCHEDULE_DELAY", "250"),
        ("OTEL_BSP_EXPORT_TIMEOUT", "4000"),
        ("OTEL_BSP_MAX_QUEUE_SIZE", "100"),
        ("OTEL_BSP_MAX_EXPORT_BATCH_SIZE", "10"),
        ("OTEL_EXPORTER_OTLP_COMPRESSION", "none"),
        ("OTEL_EXPORTER_OTLP_TRACES_COMPRESSION", "GZIP"),
        ("OTEL_SDK_DISABLED", "True"),
    ];
    let config = resolve(builder(), &env).unwrap();
    assert!(config.warnings.is_empty(), "{:?}", config.warnings);
    assert_eq!(
        (config.schedule_delay, config.export_timeout),
        (Duration::from_millis(250), Duration::from_secs(4))
    );
    assert_eq!((config.queue_size, config.batch_size), (100, 10));
    assert_eq!((config.compression, config.disabled), (Compression::Gzip, true));

    let code = builder()
        .schedule_delay(Duration::from_millis(50))
        .export_timeout(Duration::from_secs(1))
        .queue_size(7)
        .batch_size(3)
        .compression(Compression::None);
    let config = resolve(code, &env).unwrap();
    assert_eq!(
        (config.schedule_delay, config.export_timeout),
        (Duration::from_millis(50), Duration::from_secs(1))
    );
    assert_eq!(
        (config.queue_size, config.batch_size, config.compression),
        (7, 3, Compression::None)
    );

    let defaults = resolve(builder(), &[("OTEL_SDK_DISABLED", "false")]).unwrap();
    assert_eq!(
        (defaults.schedule_delay, defaults.export_timeout),
        (Duration::from_secs(1), Duration::from_secs(30))
    );
    assert!(!defaults.disabled && defaults.warnings.is_empty());
}

#[test]
fn the_service_name_comes_from_the_builder_then_the_environment_then_the_program() {
    let env =
        [("OTEL_SERVICE_NAME", "from-env"), ("OTEL_RESOURCE_ATTRIBUTES", "service.name=attr")];
    assert_eq!(resolve(builder().service_name("shop"), &env).unwrap().service_name, "shop");
    assert_eq!(resolve(builder(), &env).unwrap().service_name, "from-env");
    assert_eq!(resolve(builder(), &env[1..]).unwrap().service_name, "attr");
    let program = resolve(builder(), &[]).unwrap().service_name;
    assert!(program.starts_with("vesk_otlp"), "the test program's name, got {program}");
}

#[test]
fn timeouts_and_resource_attributes_come_from_the_environment() {
    let config = resolve(
        builder(),
        &[
            ("OTEL_EXPORTER_OTLP_TIMEOUT", "2500"),
            ("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "750"),
            ("OTEL_RESOURCE_ATTRIBUTES", "deployment.environment=staging,team=a%3Db"),
        ],
    )
    .unwrap();
    assert_eq!(config.timeout, Duration::from_millis(750));
    assert_eq!(
        config.resource_attributes,
        [("deployment.environment".into(), "staging".into()), ("team".into(), "a=b".into())]
    );
    let code = resolve(
        builder().timeout(Duration::from_secs(1)),
        &[("OTEL_EXPORTER_OTLP_TIMEOUT", "2500")],
    );
    assert_eq!(code.unwrap().timeout, Duration::from_secs(1));
    // The variable for traces wins, unless it is not valid.
    let both = [("OTEL_EXPORTER_OTLP_TIMEOUT", "2500"), ("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "x")];
    assert_eq!(resolve(builder(), &both).unwrap().timeout, Duration::from_millis(2500));
}

#[test]
fn the_sampler_comes_from_the_builder_then_the_environment_and_unknown_values_warn() {
    let on = Sampler::always_on();
    // A builder, an environment, the sampler and the warnings expected.
    type SamplerCase = (Builder, Vec<(&'static str, &'static str)>, Sampler, Vec<&'static str>);
    let cases: Vec<SamplerCase> = vec![
        (builder(), vec![], on.parent_based(), vec![]),
        (builder(), vec![("OTEL_TRACES_SAMPLER", "always_off")], Sampler::always_off(), vec![]),
        (builder(), vec![("OTEL_TRACES_SAMPLER", "always_on")], on, vec![]),
        (
            builder(),
            vec![("OTEL_TRACES_SAMPLER", "parentbased_always_off")],
            Sampler::always_off().parent_based(),
            vec![],
        ),
        (
            builder(),
            vec![("OTEL_TRACES_SAMPLER", "traceidratio"), ("OTEL_TRACES_SAMPLER_ARG", "0.25")],
            Sampler::trace_id_ratio(0.25),
            vec![],
        ),
        (
            builder(),
            vec![("OTEL_TRACES_SAMPLER", " parentbased_traceidratio ")],
            Sampler::trace_id_ratio(1.0).parent_based(),
            vec![],
        ),
        (
            builder(),
            vec![("OTEL_TRACES_SAMPLER", "traceidratio"), ("OTEL_TRACES_SAMPLER_ARG", "half")],
            Sampler::trace_id_ratio(1.0),
            vec!["OTEL_TRACES_SAMPLER_ARG: `half` is not a ratio from 0 to 1 (1 is used); ignored"],
        ),
        (
            builder(),
            vec![
                ("OTEL_TRACES_SAMPLER", "parentbased_traceidratio"),
                ("OTEL_TRACES_SAMPLER_ARG", "2"),
            ],
            Sampler::trace_id_ratio(1.0).parent_based(),
            vec!["OTEL_TRACES_SAMPLER_ARG: `2` is not a ratio from 0 to 1 (1 is used); ignored"],
        ),
        (
            builder(),
            vec![("OTEL_TRACES_SAMPLER", "jaeger_remote")],
            on.parent_based(),
            vec!["OTEL_TRACES_SAMPLER: `jaeger_remote` is not a sampler vesk-otlp knows; ignored"],
        ),
        (builder().sampler(on), vec![("OTEL_TRACES_SAMPLER", "bogus")], on, vec![]),
    ];
    for (builder, env, sampler, warnings) in cases {
        let config = resolve(builder, &env).unwrap();
        assert_eq!(
            (config.sampler, config.warnings),
            (sampler, warnings.iter().map(|w| w.to_string()).collect()),
            "{env:?}"
        );
    }
}

#[test]
fn debug_output_hides_header_values() {
    let shown = format!("{:?}", builder().header("authorization", "Bearer s3cret"));
    assert!(shown.contains("authorization") && !shown.contains("s3cret"), "{shown}");
}
