//! The exporter's settings: the builder, and the `OTEL_*` environment variables it
//! falls back on.

mod endpoint;
mod env;

use std::fmt;
use std::sync::Arc;
use std::time::Duration;

use ureq::http::{HeaderName, HeaderValue};
use vesk::filter::Filter;
use vesk::store::Sampler;
use vesk::LevelFilter;

use crate::error::{Error, ErrorHandler, ExportError};
use crate::redact::shown_url;
use endpoint::Endpoint;
use env::Env;

const DEFAULT_TIMEOUT: Duration = Duration::from_secs(10);
const DEFAULT_SHUTDOWN_TIMEOUT: Duration = Duration::from_secs(5);
const DEFAULT_BATCH_SIZE: usize = 512;
const DEFAULT_QUEUE_SIZE: usize = 2048;
const DEFAULT_SCHEDULE_DELAY: Duration = Duration::from_secs(1);
const DEFAULT_EXPORT_TIMEOUT: Duration = Duration::from_secs(30);

/// Sets up an [`Exporter`](crate::Exporter). Settings left unset come from the environment,
/// as OpenTelemetry defines it, and then from the defaults:
///
/// | setting | environment | default |
/// |---|---|---|
/// | [`service_name`](Builder::service_name) | `OTEL_SERVICE_NAME`, then `service.name` in `OTEL_RESOURCE_ATTRIBUTES` | the program's name |
/// | [`endpoint`](Builder::endpoint) | `OTEL_EXPORTER_OTLP_TRACES_ENDPOINT` (used as it is), `OTEL_EXPORTER_OTLP_ENDPOINT` (`/v1/traces` added) | `http://localhost:4318` |
/// | [`header`](Builder::header) | `OTEL_EXPORTER_OTLP_HEADERS`, `OTEL_EXPORTER_OTLP_TRACES_HEADERS`: `name=value,...`, percent-encoded | none |
/// | [`timeout`](Builder::timeout) | `OTEL_EXPORTER_OTLP_TIMEOUT`, `OTEL_EXPORTER_OTLP_TRACES_TIMEOUT`, in milliseconds | 10 s |
/// | [`compression`](Builder::compression) | `OTEL_EXPORTER_OTLP_COMPRESSION`, `OTEL_EXPORTER_OTLP_TRACES_COMPRESSION`: `gzip` or `none` | none |
/// | [`sampler`](Builder::sampler) | `OTEL_TRACES_SAMPLER`: `always_on`, `always_off`, `traceidratio`, `parentbased_always_on`, `parentbased_always_off`, `parentbased_traceidratio`; `OTEL_TRACES_SAMPLER_ARG`: the ratio, from 0 to 1 | `parentbased_always_on` (a ratio of 1) |
/// | [`batch_size`](Builder::batch_size) | `OTEL_BSP_MAX_EXPORT_BATCH_SIZE` | 512 |
/// | [`queue_size`](Builder::queue_size) | `OTEL_BSP_MAX_QUEUE_SIZE` | 2048 |
/// | [`schedule_delay`](Builder::schedule_delay) | `OTEL_BSP_SCHEDULE_DELAY`, in milliseconds | 1 s |
/// | [`export_timeout`](Builder::export_timeout) | `OTEL_BSP_EXPORT_TIMEOUT`, in milliseconds | 30 s |
/// | resource attributes | `OTEL_RESOURCE_ATTRIBUTES`: `key=value,...` | none |
/// | (the protocol) | `OTEL_EXPORTER_OTLP_PROTOCOL`, `OTEL_EXPORTER_OTLP_TRACES_PROTOCOL`: only `http/protobuf` | `http/protobuf` |
/// | (everything) | `OTEL_SDK_DISABLED=true`: nothing is installed or sent | `false` |
///
/// Where both a variable for every signal and one for traces are set, the one for traces
/// wins. A value in the environment that is not valid gives one warning on standard error,
/// naming the variable and the value (but not a header's value, which may be a
/// credential), and is ignored, as OpenTelemetry asks; a setting given to the builder
/// that is not valid is an error of [`build`](Builder::build) that names it.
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
///     .compression(vesk_otlp::Compression::Gzip)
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
    batch_size: Option<usize>,
    queue_size: Option<usize>,
    schedule_delay: Option<Duration>,
    export_timeout: Option<Duration>,
    compression: Option<Compression>,
    filter: Filter,
    sampler: Option<Sampler>,
    on_error: Option<ErrorHandler>,
}

/// How request bodies are compressed.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
#[non_exhaustive]
pub enum Compression {
    /// Sent as they are.
    #[default]
    None,
    /// gzip (`Content-Encoding: gzip`), which every OTLP receiver takes.
    Gzip,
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
            batch_size: None,
            queue_size: None,
            schedule_delay: None,
            export_timeout: None,
            compression: None,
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
            .field("schedule_delay", &self.schedule_delay)
            .field("export_timeout", &self.export_timeout)
            .field("compression", &self.compression)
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
        self.batch_size = Some(spans);
        self
    }

    /// The most finished spans that wait to be sent (default 2048); when the queue is
    /// full, the oldest span is dropped and counted. One batch being sent is held
    /// besides.
    pub fn queue_size(mut self, spans: usize) -> Builder {
        self.queue_size = Some(spans);
        self
    }

    /// The longest wait between two batches (default 1 s): spans are sent at least this
    /// often, and at once when a batch's worth has come together.
    pub fn schedule_delay(mut self, delay: Duration) -> Builder {
        self.schedule_delay = Some(delay);
        self
    }

    /// How long one batch may take to export, with its retries (default 30 s): a batch
    /// still not accepted by then is given up and counted as failed.
    pub fn export_timeout(mut self, timeout: Duration) -> Builder {
        self.export_timeout = Some(timeout);
        self
    }

    /// Whether request bodies are compressed (default: not); gzip costs the sender thread
    /// some time and saves most of the bytes sent.
    pub fn compression(mut self, compression: Compression) -> Builder {
        self.compression = Some(compression);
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

    /// Called with each kind of export failure, once, instead of printing it to standard
    /// error (later failures are only counted), and with the count of spans undelivered
    /// when the guard is dropped. It runs on the sender thread (that count on the thread
    /// that drops the guard) and should return quickly.
    pub fn on_error(mut self, handler: impl Fn(&ExportError) + Send + Sync + 'static) -> Builder {
        self.on_error = Some(Arc::new(handler));
        self
    }

    /// The settings, with the environment read through `get`. Values given to the builder
    /// are checked first, and are errors; the environment's only warned of.
    pub(crate) fn resolve(self, get: &dyn Fn(&str) -> Option<String>) -> Result<Config, Error> {
        let bad = |message: String| Err(Error::Config(message));
        if self.batch_size == Some(0) || self.queue_size == Some(0) {
            return bad("the batch size and the queue size must be at least 1".into());
        }
        if self.schedule_delay.is_some_and(|d| d.is_zero())
            || self.export_timeout.is_some_and(|d| d.is_zero())
        {
            return bad("the schedule delay and the export timeout must be more than 0".into());
        }
        if let Some(ratio) = self.sampler.and_then(|sampler| sampler.ratio()) {
            if !(0.0..=1.0).contains(&ratio) {
                return bad(format!("the sampler's ratio must be from 0 to 1, not {ratio}"));
            }
        }
        let url = self.endpoint.as_ref().map(Endpoint::traces_url).transpose()?;

        let mut env = Env::new(get);
        let disabled = env.flag("OTEL_SDK_DISABLED");
        let resource_attributes = env.pairs("OTEL_RESOURCE_ATTRIBUTES").unwrap_or_default();
        let service_name = self
            .service_name
            .or_else(|| env.get("OTEL_SERVICE_NAME"))
            .or_else(|| {
                let named = resource_attributes.iter().find(|(key, _)| key == "service.name");
                named.map(|(_, name)| name.clone())
            })
            .unwrap_or_else(crate::resource::program_name);
        let url = match url {
            Some(url) => url,
            None => env.traces_url(),
        };
        env.protocol();
        // The builder's headers are laid over the environment's.
        let mut headers = env.headers();
        add_headers(&mut headers, self.headers, "a header given to the builder")?;
        let timeout = self.timeout.unwrap_or_else(|| {
            env.millis(&["OTEL_EXPORTER_OTLP_TIMEOUT", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"])
                .unwrap_or(DEFAULT_TIMEOUT)
        });
        let compression = self.compression.unwrap_or_else(|| env.compression());
        let sampler = self.sampler.unwrap_or_else(|| env.sampler());
        let queue_size = self
            .queue_size
            .or_else(|| env.count("OTEL_BSP_MAX_QUEUE_SIZE"))
            .unwrap_or(DEFAULT_QUEUE_SIZE);
        let batch_size = self
            .batch_size
            .or_else(|| env.count("OTEL_BSP_MAX_EXPORT_BATCH_SIZE"))
            .unwrap_or(DEFAULT_BATCH_SIZE);
        let schedule_delay = self
            .schedule_delay
            .or_else(|| env.millis(&["OTEL_BSP_SCHEDULE_DELAY"]))
            .unwrap_or(DEFAULT_SCHEDULE_DELAY);
        let export_timeout = self
            .export_timeout
            .or_else(|| env.millis(&["OTEL_BSP_EXPORT_TIMEOUT"]))
            .unwrap_or(DEFAULT_EXPORT_TIMEOUT);
        Ok(Config {
            disabled,
            service_name,
            url,
            headers,
            timeout,
            shutdown_timeout: self.shutdown_timeout,
            batch_size,
            queue_size,
            schedule_delay,
            export_timeout,
            compression,
            filter: self.filter,
            sampler,
            resource_attributes,
            on_error: self.on_error,
            warnings: env.into_warnings(),
        })
    }
}

/// The settings of a running exporter.
pub(crate) struct Config {
    /// `OTEL_SDK_DISABLED`: nothing is installed or sent.
    pub disabled: bool,
    pub service_name: String,
    pub url: String,
    pub headers: Vec<(HeaderName, HeaderValue)>,
    /// How long one request may take.
    pub timeout: Duration,
    pub shutdown_timeout: Duration,
    pub batch_size: usize,
    pub queue_size: usize,
    /// The longest wait between batches.
    pub schedule_delay: Duration,
    /// How long a batch may take with its retries.
    pub export_timeout: Duration,
    pub compression: Compression,
    pub filter: Filter,
    pub sampler: Sampler,
    pub resource_attributes: Vec<(String, String)>,
    pub on_error: Option<ErrorHandler>,
    /// Values of the environment that were not understood, and so ignored.
    pub warnings: Vec<String>,
}

/// Parses `key=value,key=value`, with percent-encoded keys and values. An error shows the
/// keys only: the values may be credentials.
fn parse_pairs(list: &str) -> Result<Vec<(String, String)>, String> {
    let decode = |text: &str| {
        percent_encoding::percent_decode_str(text.trim())
            .decode_utf8()
            .map(|text| text.into_owned())
            .map_err(|_| ())
    };
    let mut pairs = Vec::new();
    for item in list.split(',').filter(|item| !item.trim().is_empty()) {
        let Some((key, value)) = item.split_once('=') else {
            return Err("an entry is not of the form key=value".into());
        };
        let key = decode(key)
            .map_err(|_| format!("the key `{}` is not UTF-8 once decoded", key.trim()))?;
        if key.is_empty() {
            return Err("an entry has no key".into());
        }
        let value =
            decode(value).map_err(|_| format!("the value of `{key}` is not UTF-8 once decoded"))?;
        pairs.push((key, value));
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

impl fmt::Debug for Endpoint {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Endpoint::Base(url) => f.debug_tuple("Base").field(&shown_url(url)).finish(),
            Endpoint::Traces(url) => f.debug_tuple("Traces").field(&shown_url(url)).finish(),
        }
    }
}

#[cfg(test)]
mod tests;
