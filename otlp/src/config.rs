//! The exporter's settings: the builder, and the `OTEL_*` environment variables it
//! falls back on.

use std::borrow::Cow;
use std::fmt;
use std::ops::Range;
use std::sync::Arc;
use std::time::Duration;

use ureq::http::{HeaderName, HeaderValue, Uri};
use vesk::filter::Filter;
use vesk::store::Sampler;
use vesk::LevelFilter;

use crate::error::{Error, ExportError};
use crate::exporter::{Exporter, Guard};

pub(crate) const DEFAULT_ENDPOINT: &str = "http://localhost:4318";
const TRACES_PATH: &str = "v1/traces";
const DEFAULT_TIMEOUT: Duration = Duration::from_secs(10);
const DEFAULT_SHUTDOWN_TIMEOUT: Duration = Duration::from_secs(5);
const DEFAULT_BATCH_SIZE: usize = 512;
const DEFAULT_QUEUE_SIZE: usize = 2048;

pub(crate) type ErrorHandler = Arc<dyn Fn(&ExportError) + Send + Sync>;

/// Sets up an [`Exporter`]. Settings left unset come from the environment, as
/// OpenTelemetry defines it, and then from the defaults:
///
/// | setting | environment | default |
/// |---|---|---|
/// | [`service_name`](Builder::service_name) | `OTEL_SERVICE_NAME`, then `service.name` in `OTEL_RESOURCE_ATTRIBUTES` | the program's name |
/// | [`endpoint`](Builder::endpoint) | `OTEL_EXPORTER_OTLP_TRACES_ENDPOINT` (used as it is), `OTEL_EXPORTER_OTLP_ENDPOINT` (`/v1/traces` added) | `http://localhost:4318` |
/// | [`header`](Builder::header) | `OTEL_EXPORTER_OTLP_HEADERS`, `OTEL_EXPORTER_OTLP_TRACES_HEADERS`: `name=value,...`, percent-encoded | none |
/// | [`timeout`](Builder::timeout) | `OTEL_EXPORTER_OTLP_TIMEOUT`, `OTEL_EXPORTER_OTLP_TRACES_TIMEOUT`, in milliseconds | 10 s |
/// | resource attributes | `OTEL_RESOURCE_ATTRIBUTES`: `key=value,...` | none |
/// | (the protocol) | `OTEL_EXPORTER_OTLP_PROTOCOL`, `OTEL_EXPORTER_OTLP_TRACES_PROTOCOL`: only `http/protobuf` | `http/protobuf` |
/// | [`sampler`](Builder::sampler) | `OTEL_TRACES_SAMPLER`: `always_on`, `always_off`, `traceidratio`, `parentbased_always_on`, `parentbased_always_off`, `parentbased_traceidratio`; `OTEL_TRACES_SAMPLER_ARG`: the ratio, from 0 to 1 | `parentbased_always_on` (a ratio of 1) |
///
/// A setting that is not valid is an error of [`build`](Builder::build) that names it,
/// except for the sampler's variables: a value there that is not one of those gives one
/// warning on standard error, naming the variable and the value, and the default is used,
/// as OpenTelemetry asks.
///
/// A user name and password in the endpoint URL (`https://user:token@collector/`) are sent
/// as basic authentication, and shown nowhere: errors, export reports and `Debug` output
/// show the URL as `https://***@collector/`, as they show no header values.
///
/// ```no_run
/// use std::time::Duration;
/// use vesk::filter::Filter;
///
/// let _guard = vesk_otlp::builder()
///     .service_name("checkout")
///     .endpoint("http://collector.internal:4318")
///     .header("x-tenant", "shop")
///     .timeout(Duration::from_secs(3))
///     // `VESK_LOG`'s directives, or these when it is unset.
///     .filter(Filter::from_env_or("info,checkout::db=debug")?)
///     .init()?;
/// # Ok::<(), vesk_otlp::Error>(())
/// ```
#[derive(Clone)]
pub struct Builder {
    service_name: Option<String>,
    endpoint: Option<Endpoint>,
    headers: Vec<(String, String)>,
    timeout: Option<Duration>,
    shutdown_timeout: Duration,
    batch_size: usize,
    queue_size: usize,
    filter: Filter,
    sampler: Option<Sampler>,
    on_error: Option<ErrorHandler>,
}

#[derive(Clone)]
enum Endpoint {
    /// `/v1/traces` is added.
    Base(String),
    /// Used as it is.
    Traces(String),
}

impl fmt::Debug for Endpoint {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Endpoint::Base(url) => f.debug_tuple("Base").field(&shown_url(url)).finish(),
            Endpoint::Traces(url) => f.debug_tuple("Traces").field(&shown_url(url)).finish(),
        }
    }
}

/// A builder with every setting unset; the same as [`Builder::default`].
pub fn builder() -> Builder {
    Builder::default()
}

impl Default for Builder {
    fn default() -> Builder {
        Builder {
            service_name: None,
            endpoint: None,
            headers: Vec::new(),
            timeout: None,
            shutdown_timeout: DEFAULT_SHUTDOWN_TIMEOUT,
            batch_size: DEFAULT_BATCH_SIZE,
            queue_size: DEFAULT_QUEUE_SIZE,
            filter: Filter::new(LevelFilter::TRACE),
            sampler: None,
            on_error: None,
        }
    }
}

impl fmt::Debug for Builder {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        // Header values are often credentials: show only the names (and the endpoint
        // without the user name and password it may hold).
        let header_names: Vec<&str> = self.headers.iter().map(|(name, _)| name.as_str()).collect();
        f.debug_struct("Builder")
            .field("service_name", &self.service_name)
            .field("endpoint", &self.endpoint)
            .field("header_names", &header_names)
            .field("timeout", &self.timeout)
            .field("shutdown_timeout", &self.shutdown_timeout)
            .field("batch_size", &self.batch_size)
            .field("queue_size", &self.queue_size)
            .field("filter", &self.filter)
            .field("sampler", &self.sampler)
            .finish_non_exhaustive()
    }
}

impl Builder {
    /// The resource's `service.name`, under which the backend lists the traces.
    pub fn service_name(mut self, name: impl Into<String>) -> Builder {
        self.service_name = Some(name.into());
        self
    }

    /// The collector's base URL, such as `http://localhost:4318`; spans go to
    /// `{endpoint}/v1/traces`.
    pub fn endpoint(mut self, url: impl Into<String>) -> Builder {
        self.endpoint = Some(Endpoint::Base(url.into()));
        self
    }

    /// The full URL that spans are posted to, used as it is.
    pub fn traces_endpoint(mut self, url: impl Into<String>) -> Builder {
        self.endpoint = Some(Endpoint::Traces(url.into()));
        self
    }

    /// A header sent with every request, such as an API key; it replaces a header of
    /// the same name from the environment.
    pub fn header(mut self, name: impl Into<String>, value: impl Into<String>) -> Builder {
        self.headers.push((name.into(), value.into()));
        self
    }

    /// How long one request may take, from connecting to reading the answer.
    pub fn timeout(mut self, timeout: Duration) -> Builder {
        self.timeout = Some(timeout);
        self
    }

    /// How long [`shutdown`](crate::Handle::shutdown) and
    /// [`force_flush`](crate::Handle::force_flush) may wait (default 5 s).
    pub fn shutdown_timeout(mut self, timeout: Duration) -> Builder {
        self.shutdown_timeout = timeout;
        self
    }

    /// The most spans sent in one request (default 512).
    pub fn batch_size(mut self, spans: usize) -> Builder {
        self.batch_size = spans;
        self
    }

    /// The most finished spans that wait to be sent (default 2048); when the queue is
    /// full, the oldest span is dropped and counted. One batch being sent is held
    /// besides.
    pub fn queue_size(mut self, spans: usize) -> Builder {
        self.queue_size = spans;
        self
    }

    /// Exports only the spans and events that `filter` lets through (default:
    /// everything): [filter directives](vesk::filter) such as
    /// `"warn,shop=debug,shop::db=trace"`, or a level for every target. What it turns
    /// off is not made at all when nothing else wants it. It replaces an earlier
    /// [`max_level`](Builder::max_level).
    ///
    /// The environment variable `VESK_LOG` is not read unless the filter comes from it,
    /// as with [`Filter::from_env_or`]; a directive that is not valid is an error there,
    /// which `?` turns into an [`Error`].
    ///
    /// ```no_run
    /// use vesk::filter::Filter;
    ///
    /// let filter: Filter = "info,shop::db=debug,noisy_crate=off".parse()?;
    /// let _guard = vesk_otlp::builder().service_name("shop").filter(filter).init()?;
    /// # Ok::<(), vesk_otlp::Error>(())
    /// ```
    pub fn filter(mut self, filter: impl Into<Filter>) -> Builder {
        self.filter = filter.into();
        self
    }

    /// Exports only spans and events of `level` and more severe, at every target; the
    /// same as [`filter`](Builder::filter) with that level, which it replaces.
    pub fn max_level(self, level: impl Into<LevelFilter>) -> Builder {
        self.filter(Filter::new(level.into()))
    }

    /// Which traces are exported (default: `parentbased_always_on`, every trace that
    /// starts here and those that callers sampled): see [`Sampler`]. The spans of the
    /// others keep their ids and pass the decision on to their children and, through
    /// [`vesk::propagation::inject`], to the services they call, at about the cost of a
    /// disabled span. It replaces `OTEL_TRACES_SAMPLER`; a ratio outside 0 to 1 is an
    /// error of [`build`](Builder::build).
    ///
    /// ```no_run
    /// use vesk::store::Sampler;
    ///
    /// // A tenth of the traces that start here; callers decide for theirs.
    /// let sampler = Sampler::trace_id_ratio(0.1).parent_based();
    /// let _guard = vesk_otlp::builder().service_name("shop").sampler(sampler).init()?;
    /// # Ok::<(), vesk_otlp::Error>(())
    /// ```
    pub fn sampler(mut self, sampler: Sampler) -> Builder {
        self.sampler = Some(sampler);
        self
    }

    /// Called with each kind of export failure, once, instead of printing it to
    /// standard error. It runs on the sender thread and should return quickly.
    pub fn on_error(mut self, handler: impl Fn(&ExportError) + Send + Sync + 'static) -> Builder {
        self.on_error = Some(Arc::new(handler));
        self
    }

    /// Makes the exporter and starts its sender thread. Install it with
    /// [`vesk::dispatch::set_global_default`], alone or beside other subscribers.
    pub fn build(self) -> Result<Exporter, Error> {
        let config = self.resolve(&|name| std::env::var(name).ok())?;
        for warning in &config.warnings {
            eprintln!("vesk-otlp: {warning}");
        }
        Exporter::start(config)
    }

    /// Makes the exporter and installs it as the global default subscriber; the guard
    /// shuts it down when dropped.
    pub fn init(self) -> Result<Guard, Error> {
        let exporter = self.build()?;
        let guard = exporter.guard();
        vesk::dispatch::set_global_default(exporter).map_err(|_| Error::AlreadyInstalled)?;
        Ok(guard)
    }

    /// The settings, with the environment read through `env`.
    pub(crate) fn resolve(self, env: &dyn Fn(&str) -> Option<String>) -> Result<Config, Error> {
        // An empty variable counts as unset.
        let env = |name: &str| env(name).filter(|value| !value.trim().is_empty());
        if self.batch_size == 0 || self.queue_size == 0 {
            return Err(Error::Config(
                "the batch size and the queue size must be at least 1".into(),
            ));
        }
        let resource_attributes = match env("OTEL_RESOURCE_ATTRIBUTES") {
            Some(list) => parse_pairs(&list)
                .map_err(|e| Error::Config(format!("OTEL_RESOURCE_ATTRIBUTES: {e}")))?,
            None => Vec::new(),
        };
        let service_name = self
            .service_name
            .or_else(|| env("OTEL_SERVICE_NAME"))
            .or_else(|| {
                let named = resource_attributes.iter().find(|(key, _)| key == "service.name");
                named.map(|(_, name)| name.clone())
            })
            .unwrap_or_else(crate::resource::program_name);
        let endpoint = match self.endpoint {
            Some(endpoint) => endpoint,
            None => match (
                env("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT"),
                env("OTEL_EXPORTER_OTLP_ENDPOINT"),
            ) {
                (Some(url), _) => Endpoint::Traces(url),
                (None, Some(url)) => Endpoint::Base(url),
                (None, None) => Endpoint::Base(DEFAULT_ENDPOINT.into()),
            },
        };
        let url = traces_url(&endpoint)?;
        // Sending protobuf over HTTP to a gRPC or JSON receiver would fail in confusing ways.
        for variable in ["OTEL_EXPORTER_OTLP_PROTOCOL", "OTEL_EXPORTER_OTLP_TRACES_PROTOCOL"] {
            if let Some(protocol) = env(variable).filter(|p| p.trim() != "http/protobuf") {
                return Err(Error::Config(format!(
                    "{variable}: vesk-otlp sends http/protobuf only, not `{}`",
                    protocol.trim()
                )));
            }
        }

        let mut headers = Vec::new();
        for variable in ["OTEL_EXPORTER_OTLP_HEADERS", "OTEL_EXPORTER_OTLP_TRACES_HEADERS"] {
            if let Some(list) = env(variable) {
                let pairs =
                    parse_pairs(&list).map_err(|e| Error::Config(format!("{variable}: {e}")))?;
                add_headers(&mut headers, pairs, variable)?;
            }
        }
        add_headers(&mut headers, self.headers, "a header given to the builder")?;

        let mut timeout = DEFAULT_TIMEOUT;
        for variable in ["OTEL_EXPORTER_OTLP_TIMEOUT", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"] {
            if let Some(value) = env(variable) {
                let millis: u64 = value.trim().parse().map_err(|_| {
                    Error::Config(format!("{variable}: `{value}` is not a number of milliseconds"))
                })?;
                timeout = Duration::from_millis(millis);
            }
        }
        let mut warnings = Vec::new();
        let sampler = match self.sampler {
            Some(sampler) => match sampler.ratio() {
                Some(ratio) if !(0.0..=1.0).contains(&ratio) => {
                    return Err(Error::Config(format!(
                        "the sampler's ratio must be from 0 to 1, not {ratio}"
                    )))
                }
                _ => sampler,
            },
            None => sampler_from_env(
                env("OTEL_TRACES_SAMPLER"),
                env("OTEL_TRACES_SAMPLER_ARG"),
                &mut warnings,
            ),
        };
        Ok(Config {
            service_name,
            url,
            headers,
            timeout: self.timeout.unwrap_or(timeout),
            shutdown_timeout: self.shutdown_timeout,
            batch_size: self.batch_size,
            queue_size: self.queue_size,
            filter: self.filter,
            sampler,
            resource_attributes,
            on_error: self.on_error,
            warnings,
        })
    }
}

/// The settings of a running exporter.
pub(crate) struct Config {
    pub service_name: String,
    pub url: String,
    pub headers: Vec<(HeaderName, HeaderValue)>,
    pub timeout: Duration,
    pub shutdown_timeout: Duration,
    pub batch_size: usize,
    pub queue_size: usize,
    pub filter: Filter,
    pub sampler: Sampler,
    pub resource_attributes: Vec<(String, String)>,
    pub on_error: Option<ErrorHandler>,
    /// Settings of the environment that were not understood, and what was used instead.
    pub warnings: Vec<String>,
}

/// The sampler that `OTEL_TRACES_SAMPLER` and `OTEL_TRACES_SAMPLER_ARG` name; a value
/// that is not understood is warned of and the default used in its place.
fn sampler_from_env(
    name: Option<String>,
    arg: Option<String>,
    warnings: &mut Vec<String>,
) -> Sampler {
    let default = Sampler::default();
    let Some(name) = name else { return default };
    let mut ratio = || match arg.as_deref().map(str::trim) {
        None => 1.0,
        Some(arg) => match arg.parse::<f64>() {
            Ok(ratio) if (0.0..=1.0).contains(&ratio) => ratio,
            _ => {
                warnings.push(format!(
                    "OTEL_TRACES_SAMPLER_ARG: `{arg}` is not a ratio from 0 to 1; using 1"
                ));
                1.0
            }
        },
    };
    match name.trim() {
        "always_on" => Sampler::always_on(),
        "always_off" => Sampler::always_off(),
        "traceidratio" => Sampler::trace_id_ratio(ratio()),
        "parentbased_always_on" => Sampler::always_on().parent_based(),
        "parentbased_always_off" => Sampler::always_off().parent_based(),
        "parentbased_traceidratio" => Sampler::trace_id_ratio(ratio()).parent_based(),
        other => {
            warnings.push(format!(
                "OTEL_TRACES_SAMPLER: `{other}` is not a sampler vesk-otlp knows; using {default}"
            ));
            default
        }
    }
}

/// The URL that spans are posted to, checked.
fn traces_url(endpoint: &Endpoint) -> Result<String, Error> {
    match endpoint {
        Endpoint::Traces(url) => check_url(url.trim()).map(str::to_owned),
        Endpoint::Base(url) => {
            let base = check_url(url.trim())?;
            Ok(match base.ends_with('/') {
                true => format!("{base}{TRACES_PATH}"),
                false => format!("{base}/{TRACES_PATH}"),
            })
        }
    }
}

/// `url`, if it is an http (or, with the `tls` feature, https) URL with a host and no query.
fn check_url(url: &str) -> Result<&str, Error> {
    let bad = |why: &str| Error::Config(format!("the endpoint `{}` {why}", shown_url(url)));
    let scheme = url.split_once("://").map(|(scheme, _)| scheme.to_ascii_lowercase());
    match scheme.as_deref() {
        Some("http") => {}
        Some("https") if cfg!(feature = "tls") => {}
        Some("https") => return Err(bad("needs the `tls` feature of vesk-otlp")),
        _ => return Err(bad("must start with http:// or https://")),
    }
    let uri: Uri = url.parse().map_err(|_| bad("is not a URL"))?;
    if uri.host().is_none_or(str::is_empty) {
        return Err(bad("has no host"));
    }
    // The parser leaves the port unchecked: `http://user:pass/word@host` would go to `user`.
    let authority = uri.authority().map_or("", |authority| authority.as_str());
    let host_and_port = authority.rsplit_once('@').map_or(authority, |(_, after)| after);
    let after_host = host_and_port.rsplit_once(']').map_or(host_and_port, |(_, after)| after);
    if let Some((_, port)) = after_host.split_once(':') {
        if port.parse::<u16>().is_err() {
            return Err(bad("has a port that is not a number"));
        }
    }
    if uri.query().is_some() {
        return Err(bad("must not have a query"));
    }
    Ok(url)
}

/// `url` as it may be shown, in errors, reports and `Debug` output: the user name and
/// password it may hold (`https://user:token@host/`) are replaced by `***`
/// (`https://***@host/`). The URL itself is sent as it is.
pub(crate) fn shown_url(url: &str) -> Cow<'_, str> {
    match userinfo(url) {
        Some(range) => {
            let mut shown = url.to_owned();
            shown.replace_range(range, "***");
            Cow::Owned(shown)
        }
        None => Cow::Borrowed(url),
    }
}

/// Where the user name and password of `url` are, up to the `@` that ends them.
///
/// Everything after the scheme up to the last `@` is taken for them: a password written
/// with `/`, `?` or `#` unescaped (`http://user:s3/cret@host`) must not be shown either,
/// and the URL parser takes its first part for a host. An `@` in the path hides the
/// host with it, which is rare in an endpoint and shows too little rather than too much.
/// URLs that are not valid are covered too, since errors show them.
pub(crate) fn userinfo(url: &str) -> Option<Range<usize>> {
    // The authority follows the scheme's `://`, or starts the text when there is no scheme.
    let start = match url.find("://") {
        Some(at) if url[..at].chars().all(|c| c.is_ascii_alphanumeric() || "+-.".contains(c)) => {
            at + 3
        }
        _ => 0,
    };
    url[start..].rfind('@').map(|at| start..start + at)
}

/// Parses `key=value,key=value`, with percent-encoded keys and values.
fn parse_pairs(list: &str) -> Result<Vec<(String, String)>, String> {
    let decode = |text: &str| -> Result<String, String> {
        percent_encoding::percent_decode_str(text.trim())
            .decode_utf8()
            .map(|text| text.into_owned())
            .map_err(|_| format!("`{}` is not UTF-8 once decoded", text.trim()))
    };
    let mut pairs = Vec::new();
    for item in list.split(',').filter(|item| !item.trim().is_empty()) {
        let Some((key, value)) = item.split_once('=') else {
            return Err(format!("`{}` is not of the form key=value", item.trim()));
        };
        let key = decode(key)?;
        if key.is_empty() {
            return Err(format!("`{}` has no key", item.trim()));
        }
        pairs.push((key, decode(value)?));
    }
    Ok(pairs)
}

/// Adds headers, each replacing any earlier one of the same name.
fn add_headers(
    headers: &mut Vec<(HeaderName, HeaderValue)>,
    pairs: Vec<(String, String)>,
    source: &str,
) -> Result<(), Error> {
    for (name, value) in pairs {
        let header = HeaderName::try_from(name.as_str())
            .map_err(|_| Error::Config(format!("{source}: `{name}` is not a valid header name")))?;
        // The value is not shown: it may be a credential.
        let value = HeaderValue::try_from(value.as_str()).map_err(|_| {
            Error::Config(format!("{source}: the value of `{name}` is not a valid header value"))
        })?;
        headers.retain(|(existing, _)| *existing != header);
        headers.push((header, value));
    }
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::collections::HashMap;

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
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_PROTOCOL", "http/protobuf")],
                "http://localhost:4318/v1/traces",
            ),
            (builder(), vec![base], "http://b:2/otlp/v1/traces"),
            (builder(), vec![base, traces], "http://t:1/custom"),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_ENDPOINT", " ")],
                "http://localhost:4318/v1/traces",
            ),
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
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_ENDPOINT", "ftp://h")],
                "error: the endpoint `ftp://h` must start with http:// or https://",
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
    fn bad_settings_are_errors_that_name_them() {
        let cases: Vec<Case> = vec![
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_HEADERS", "api-key")],
                "OTEL_EXPORTER_OTLP_HEADERS: `api-key` is not of the form key=value",
            ),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_HEADERS", "=v")],
                "OTEL_EXPORTER_OTLP_HEADERS: `=v` has no key",
            ),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_TRACES_HEADERS", "bad name=v")],
                "OTEL_EXPORTER_OTLP_TRACES_HEADERS: `bad name` is not a valid header name",
            ),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_HEADERS", "k=%FF")],
                "OTEL_EXPORTER_OTLP_HEADERS: `%FF` is not UTF-8 once decoded",
            ),
            (
                builder().header("k", "secret\nvalue"),
                vec![],
                "a header given to the builder: the value of `k` is not a valid header value",
            ),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_TIMEOUT", "5s")],
                "OTEL_EXPORTER_OTLP_TIMEOUT: `5s` is not a number of milliseconds",
            ),
            (
                builder(),
                vec![("OTEL_RESOURCE_ATTRIBUTES", "region")],
                "OTEL_RESOURCE_ATTRIBUTES: `region` is not of the form key=value",
            ),
            (
                builder().batch_size(0),
                vec![],
                "the batch size and the queue size must be at least 1",
            ),
            (
                builder(),
                vec![("OTEL_EXPORTER_OTLP_TRACES_PROTOCOL", "grpc")],
                "OTEL_EXPORTER_OTLP_TRACES_PROTOCOL: vesk-otlp sends http/protobuf only, not `grpc`",
            ),
        ];
        for (builder, env, expected) in cases {
            let error = resolve(builder, &env).err().map(|e| e.to_string());
            assert_eq!(error.as_deref(), Some(expected));
        }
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
                vec!["OTEL_TRACES_SAMPLER_ARG: `half` is not a ratio from 0 to 1; using 1"],
            ),
            (
                builder(),
                vec![("OTEL_TRACES_SAMPLER", "parentbased_traceidratio"), ("OTEL_TRACES_SAMPLER_ARG", "2")],
                Sampler::trace_id_ratio(1.0).parent_based(),
                vec!["OTEL_TRACES_SAMPLER_ARG: `2` is not a ratio from 0 to 1; using 1"],
            ),
            (
                builder(),
                vec![("OTEL_TRACES_SAMPLER", "jaeger_remote")],
                on.parent_based(),
                vec!["OTEL_TRACES_SAMPLER: `jaeger_remote` is not a sampler vesk-otlp knows; using parentbased_always_on"],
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
    fn shown_urls_hide_the_user_name_and_password() {
        let cases = [
            ("https://user:t0ken@collector/", "https://***@collector/"),
            ("http://user@collector:4318/v1/traces", "http://***@collector:4318/v1/traces"),
            ("http://collector:4318/v1/traces", "http://collector:4318/v1/traces"),
            ("http://u:p@[::1]:4318/", "http://***@[::1]:4318/"),
            ("http://[::1]:4318/", "http://[::1]:4318/"),
            ("HTTP://:t0ken@h", "HTTP://***@h"),
            ("http://a@b:t0ken@h/x", "http://***@h/x"),
            // An `@` in the path hides what comes before it: it could end a password.
            ("http://h/v1/a@b", "http://***@b"),
            // A password with `/`, `?` or `#` unescaped (the first is taken for a valid
            // URL to the host `u`), or with a space.
            ("http://u:t0/ken@h/", "http://***@h/"),
            ("http://u:t0/k?e#n@h/", "http://***@h/"),
            ("http://u:t0 ken@h", "http://***@h"),
            // No scheme, or a scheme that is not one.
            ("user:t0ken@collector:4318", "***@collector:4318"),
            ("u/s:t0ken@h", "***@h"),
            ("", ""),
        ];
        for (url, shown) in cases {
            assert_eq!(shown_url(url), shown, "{url}");
        }
    }

    #[test]
    fn debug_output_hides_header_values() {
        let shown = format!("{:?}", builder().header("authorization", "Bearer s3cret"));
        assert!(shown.contains("authorization") && !shown.contains("s3cret"), "{shown}");
    }
}
