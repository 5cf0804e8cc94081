//! URLs as they may be shown: in errors, reports and `Debug` output, the user name and
//! password an endpoint may hold (`https://user:token@collector/`) are replaced by `***`.
//! The URL itself is sent as it is.

use std::borrow::Cow;
use std::ops::Range;

/// `url` as it may be shown: `https://***@host/` for `https://user:token@host/`.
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
fn userinfo(url: &str) -> Option<Range<usize>> {
    // The authority follows the scheme's `://`, or starts the text when there is no scheme.
    let start = match url.find("://") {
        Some(at) if url[..at].chars().all(|c| c.is_ascii_alphanumeric() || "+-.".contains(c)) => {
            at + 3
        }
        _ => 0,
    };
    url[start..].rfind('@').map(|at| start..start + at)
}

/// An endpoint's URL as reports show it, and the means to hide its user name and password
/// in text that may hold them, such as the HTTP client's errors.
#[derive(Clone, Debug)]
pub(crate) struct RedactedUrl {
    shown: String,
    /// The user name and password with the `@` after them, as they appear in the URL.
    userinfo: Option<String>,
}

impl RedactedUrl {
    pub(crate) fn new(url: &str) -> RedactedUrl {
        let userinfo = userinfo(url)
            .filter(|range| !range.is_empty())
            .map(|range| format!("{}@", &url[range]));
        RedactedUrl { shown: shown_url(url).into_owned(), userinfo }
    }

    /// The URL with its user name and password hidden.
    pub(crate) fn shown(&self) -> &str {
        &self.shown
    }

    /// `text` with the URL's user name and password hidden, should the HTTP client have put
    /// the URL in it (or the server in its answer).
    pub(crate) fn hide_in(&self, text: String) -> String {
        match &self.userinfo {
            Some(userinfo) if text.contains(userinfo.as_str()) => text.replace(userinfo, "***@"),
            _ => text,
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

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
    fn text_that_holds_the_url_hides_its_user_name_and_password() {
        let url = RedactedUrl::new("http://user:t0ken@collector:4318/v1/traces");
        assert_eq!(url.shown(), "http://***@collector:4318/v1/traces");
        assert_eq!(
            url.hide_in(
                "bad uri: http://user:t0ken@collector:4318/v1/traces is missing host".into()
            ),
            "bad uri: http://***@collector:4318/v1/traces is missing host"
        );
        let plain = RedactedUrl::new("http://collector:4318/v1/traces");
        assert_eq!(plain.hide_in("user:t0ken@ stays".into()), "user:t0ken@ stays");
        assert_eq!(plain.shown(), "http://collector:4318/v1/traces");
    }
}
