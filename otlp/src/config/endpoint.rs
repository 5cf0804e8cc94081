//! The endpoint that spans are posted to: a collector's base URL or the full URL, checked.

use ureq::http::Uri;

use crate::error::Error;
use crate::redact::shown_url;

pub(crate) const DEFAULT_ENDPOINT: &str = "http://localhost:4318";
const TRACES_PATH: &str = "v1/traces";

#[derive(Clone)]
pub(crate) enum Endpoint {
    /// `/v1/traces` is added.
    Base(String),
    /// Used as it is.
    Traces(String),
}

impl Endpoint {
    /// The URL that spans are posted to, checked.
    pub(crate) fn traces_url(&self) -> Result<String, Error> {
        match self {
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
