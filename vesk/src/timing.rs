//! Durations as the printer shows the time a span was busy and idle.

use std::fmt;
use std::time::Duration;

/// A duration written short, as people read it: `40µs`, `1.2ms`, `3s`; at most
/// one decimal, none when it would be zero.
pub(crate) struct Short(pub(crate) Duration);

impl fmt::Display for Short {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let nanos = self.0.as_nanos();
        if nanos < 1_000 {
            return write!(f, "{nanos}ns");
        }
        // Tenths of the smallest unit that keeps the number below 1000, rounded
        // half up.
        let units = [(1_000, "µs"), (1_000_000, "ms"), (1_000_000_000, "s")];
        let (tenths, unit) = units
            .iter()
            .map(|&(scale, unit)| ((nanos * 10 + scale / 2) / scale, unit))
            .find(|&(tenths, unit)| tenths < 10_000 || unit == "s")
            .unwrap_or((0, "s"));
        let (whole, tenth) = (tenths / 10, tenths % 10);
        if tenth == 0 {
            write!(f, "{whole}{unit}")
        } else {
            write!(f, "{whole}.{tenth}{unit}")
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn durations_are_written_short() {
        let cases = [
            (Duration::ZERO, "0ns"),
            (Duration::from_nanos(999), "999ns"),
            (Duration::from_nanos(1_000), "1µs"),
            (Duration::from_nanos(40_040), "40µs"),
            (Duration::from_nanos(40_050), "40.1µs"),
            (Duration::from_micros(999_960), "1s"),
            (Duration::from_nanos(999_949), "999.9µs"),
            (Duration::from_micros(1_200), "1.2ms"),
            (Duration::from_millis(1_500), "1.5s"),
            (Duration::from_secs(90), "90s"),
        ];
        for (duration, text) in cases {
            assert_eq!(Short(duration).to_string(), text, "{duration:?}");
        }
    }
}
