//! The `OTEL_*` variables that the exporter falls back on, each read and checked: a value
//! that is not valid is warned of once, naming the variable and the value, and ignored.

use std::time::Duration;

use ureq::http::{HeaderName, HeaderValue};
use vesk::store::Sampler;

use super::endpoint::{Endpoint, DEFAULT_ENDPOINT};
use super::{add_headers, parse_pairs, Compression};

pub(crate) struct Env<'a> {
    read: &'a dyn Fn(&str) -> Option<String>,
    warnings: Vec<String>,
}

impl<'a> Env<'a> {
    pub(crate) fn new(read: &'a dyn Fn(&str) -> Option<String>) -> Env<'a> {
        Env { read, warnings: Vec::new() }
    }

    /// The warnings, one for each value that was ignored.
    pub(crate) fn into_warnings(self) -> Vec<String> {
        self.warnings
    }

    /// The variable's value without the spaces around it; an empty one counts as unset.
    pub(crate) fn get(&self, name: &str) -> Option<String> {
        (self.read)(name).map(|value| value.trim().to_owned()).filter(|value| !value.is_empty())
    }

    fn ignore(&mut self, name: &str, why: impl std::fmt::Display) {
        self.warnings.push(format!("{name}: {why}; ignored"));
    }

    /// The value of the last of `names` that is set and that `parse` takes (the variable for
    /// traces comes after the one for every signal); each value it refuses is warned of as
    /// not being `expected`.
    fn parse<T>(
        &mut self,
        names: &[&str],
        expected: &str,
        parse: impl Fn(&str) -> Option<T>,
    ) -> Option<T> {
        let mut found = None;
        for name in names {
            let Some(value) = self.get(name) else { continue };
            match parse(&value) {
                Some(parsed) => found = Some(parsed),
                None => self.ignore(name, format!("`{value}` is not {expected}")),
            }
        }
        found
    }

    /// A boolean variable: true for `true` in any case; anything else is false, and warned
    /// of unless it is `false`.
    pub(crate) fn flag(&mut self, name: &str) -> bool {
        let flag = |value: &str| match value.to_ascii_lowercase().as_str() {
            "true" => Some(true),
            "false" => Some(false),
            _ => None,
        };
        self.parse(&[name], "`true` or `false`", flag).unwrap_or(false)
    }

    /// A duration in milliseconds, more than zero.
    pub(crate) fn millis(&mut self, names: &[&str]) -> Option<Duration> {
        let millis = |value: &str| value.parse::<u64>().ok().filter(|&ms| ms > 0);
        self.parse(names, "a number of milliseconds above 0", millis).map(Duration::from_millis)
    }

    /// A number of spans, at least one.
    pub(crate) fn count(&mut self, name: &str) -> Option<usize> {
        let count = |value: &str| value.parse::<usize>().ok().filter(|&n| n > 0);
        self.parse(&[name], "a number of spans above 0", count)
    }

    pub(crate) fn compression(&mut self) -> Compression {
        let names = ["OTEL_EXPORTER_OTLP_COMPRESSION", "OTEL_EXPORTER_OTLP_TRACES_COMPRESSION"];
        let compression = |value: &str| match value.to_ascii_lowercase().as_str() {
            "gzip" => Some(Compression::Gzip),
            "none" => Some(Compression::None),
            _ => None,
        };
        self.parse(&names, "`gzip` or `none`", compression).unwrap_or_default()
    }

    /// Warns of a protocol other than http/protobuf, the one this exporter sends.
    pub(crate) fn protocol(&mut self) {
        let names = ["OTEL_EXPORTER_OTLP_PROTOCOL", "OTEL_EXPORTER_OTLP_TRACES_PROTOCOL"];
        let protocol = |value: &str| (value == "http/protobuf").then_some(());
        self.parse(&names, "`http/protobuf`, the one protocol vesk-otlp sends", protocol);
    }

    /// A list `key=value,...`; none if it is not one.
    pub(crate) fn pairs(&mut self, name: &str) -> Option<Vec<(String, String)>> {
        let list = self.get(name)?;
        parse_pairs(&list).map_err(|why| self.ignore(name, why)).ok()
    }

    /// The headers of both variables, those for traces last.
    pub(crate) fn headers(&mut self) -> Vec<(HeaderName, HeaderValue)> {
        let mut headers = Vec::new();
        for name in ["OTEL_EXPORTER_OTLP_HEADERS", "OTEL_EXPORTER_OTLP_TRACES_HEADERS"] {
            let Some(pairs) = self.pairs(name) else { continue };
            // All of a variable, or none of it.
            let mut checked = headers.clone();
            match add_headers(&mut checked, pairs, name) {
                Ok(()) => headers = checked,
                Err(error) => self.warnings.push(format!("{error}; ignored")),
            }
        }
        headers
    }

    /// The URL spans are posted to: the endpoint for traces as it is, else the base
    /// endpoint with `/v1/traces`, else the default.
    pub(crate) fn traces_url(&mut self) -> String {
        let endpoints = [
            ("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", Endpoint::Traces as fn(String) -> Endpoint),
            ("OTEL_EXPORTER_OTLP_ENDPOINT", Endpoint::Base),
        ];
        for (name, endpoint) in endpoints {
            let Some(url) = self.get(name) else { continue };
            match endpoint(url).traces_url() {
                Ok(url) => return url,
                Err(why) => self.ignore(name, why),
            }
        }
        let default = Endpoint::Base(DEFAULT_ENDPOINT.into()).traces_url();
        default.unwrap_or_else(|_| DEFAULT_ENDPOINT.into())
    }

    /// The sampler that `OTEL_TRACES_SAMPLER` names, with the ratio of
    /// `OTEL_TRACES_SAMPLER_ARG` (1 when it is unset or not valid).
    pub(crate) fn sampler(&mut self) -> Sampler {
        // A ratio sampler is made once its ratio is read: `Err(parent_based)`.
        let named = |value: &str| match value {
            "always_on" => Some(Ok(Sampler::always_on())),
            "always_off" => Some(Ok(Sampler::always_off())),
            "traceidratio" => Some(Err(false)),
            "parentbased_always_on" => Some(Ok(Sampler::always_on().parent_based())),
            "parentbased_always_off" => Some(Ok(Sampler::always_off().parent_based())),
            "parentbased_traceidratio" => Some(Err(true)),
            _ => None,
        };
        match self.parse(&["OTEL_TRACES_SAMPLER"], "a sampler vesk-otlp knows", named) {
            None => Sampler::default(),
            Some(Ok(sampler)) => sampler,
            Some(Err(parent_based)) => {
                let ratio =
                    |value: &str| value.parse::<f64>().ok().filter(|r| (0.0..=1.0).contains(r));
                let expected = "a ratio from 0 to 1 (1 is used)";
                let ratio = self.parse(&["OTEL_TRACES_SAMPLER_ARG"], expected, ratio);
                let sampler = Sampler::trace_id_ratio(ratio.unwrap_or(1.0));
                if parent_based {
                    sampler.parent_based()
                } else {
                    sampler
                }
            }
        }
    }
}
