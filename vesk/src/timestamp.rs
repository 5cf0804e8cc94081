//! Wall-clock timestamps in RFC 3339, UTC, to the millisecond
//! (`2024-05-06T07:08:09.010Z`), for the subscribers that print them.

use std::fmt;
use std::time::{SystemTime, UNIX_EPOCH};

/// A point in time written as RFC 3339 in UTC with milliseconds.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub(crate) struct Timestamp {
    /// Milliseconds since 1970-01-01T00:00:00Z; negative before.
    millis: i64,
}

impl Timestamp {
    pub(crate) fn now() -> Timestamp {
        Timestamp::from(SystemTime::now())
    }
}

impl From<SystemTime> for Timestamp {
    fn from(time: SystemTime) -> Timestamp {
        let millis = match time.duration_since(UNIX_EPOCH) {
            Ok(after) => i64::try_from(after.as_millis()).unwrap_or(i64::MAX),
            // Round down before the epoch too, so that every millisecond keeps its date.
            Err(before) => {
                let before = before.duration();
                let millis = i64::try_from(before.as_millis()).unwrap_or(i64::MAX);
                let partial = before.subsec_nanos() % 1_000_000 != 0;
                -millis - i64::from(partial)
            }
        };
        Timestamp { millis }
    }
}

/// The civil date of `days` since 1970-01-01 in the proleptic Gregorian calendar
/// (the well-known algorithm of counting in 400-year eras that start in March).
fn civil_from_days(days: i64) -> (i64, u32, u32) {
    let z = days + 719_468;
    let era = z.div_euclid(146_097);
    let doe = z.rem_euclid(146_097);
    let yoe = (doe - doe / 1_460 + doe / 36_524 - doe / 146_096) / 365;
    let doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    let mp = (5 * doy + 2) / 153;
    let day = (doy - (153 * mp + 2) / 5 + 1) as u32;
    let month = if mp < 10 { mp + 3 } else { mp - 9 } as u32;
    let year = yoe + era * 400 + i64::from(month <= 2);
    (year, month, day)
}

impl fmt::Display for Timestamp {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let days = self.millis.div_euclid(86_400_000);
        let in_day = self.millis.rem_euclid(86_400_000);
        let (year, month, day) = civil_from_days(days);
        let (hour, minute) = (in_day / 3_600_000, in_day / 60_000 % 60);
        let (second, milli) = (in_day / 1_000 % 60, in_day % 1_000);
        write!(f, "{year:04}-{month:02}-{day:02}T{hour:02}:{minute:02}:{second:02}.{milli:03}Z")
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::time::Duration;

    #[test]
    fn timestamps_are_rfc_3339_utc_with_milliseconds() {
        let cases: [(i64, &str); 8] = [
            (0, "1970-01-01T00:00:00.000Z"),
            (1, "1970-01-01T00:00:00.001Z"),
            (951_782_400_000, "2000-02-29T00:00:00.000Z"), // a leap day of a 400th year
            (4_107_542_399_999, "2100-02-28T23:59:59.999Z"), // 2100 is no leap year
            (4_107_542_400_000, "2100-03-01T00:00:00.000Z"),
            (1_715_000_000_123, "2024-05-06T12:53:20.123Z"),
            (-1, "1969-12-31T23:59:59.999Z"),
            (-62_135_596_800_000, "0001-01-01T00:00:00.000Z"),
        ];
        for (millis, text) in cases {
            assert_eq!(Timestamp { millis }.to_string(), text, "{millis} ms");
        }
    }

    #[test]
    fn system_times_round_down_to_the_millisecond() {
        let after = UNIX_EPOCH + Duration::from_micros(1_999);
        assert_eq!(Timestamp::from(after).to_string(), "1970-01-01T00:00:00.001Z");
        let before = UNIX_EPOCH - Duration::from_micros(1_500);
        assert_eq!(Timestamp::from(before).to_string(), "1969-12-31T23:59:59.998Z");
    }
}
