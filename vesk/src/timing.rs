//! How long a span was busy (entered) and idle (alive but not entered), for the
//! subscribers that report it when a span closes.

use std::collections::HashMap;
use std::fmt;
use std::time::{Duration, Instant};

use crate::Id;

/// The clock of one span: started when it was created, running "busy" while the
/// span is entered on at least one thread.
#[derive(Clone, Copy, Debug)]
pub(crate) struct Timing {
    created: Instant,
    /// How many enters are not yet matched by an exit.
    entered: u32,
    /// When `entered` last went from zero to one.
    since: Instant,
    busy: Duration,
}

impl Timing {
    pub(crate) fn start() -> Timing {
        let now = Instant::now();
        Timing { created: now, entered: 0, since: now, busy: Duration::ZERO }
    }

    pub(crate) fn enter(&mut self) {
        if self.entered == 0 {
            self.since = Instant::now();
        }
        self.entered += 1;
    }

    pub(crate) fn exit(&mut self) {
        match self.entered {
            0 => {}
            1 => {
                self.entered = 0;
                self.busy += self.since.elapsed();
            }
            _ => self.entered -= 1,
        }
    }

    /// The busy and idle time until now; a span still entered counts as busy up
    /// to now.
    pub(crate) fn busy_idle(&self) -> (Duration, Duration) {
        let now = Instant::now();
        let mut busy = self.busy;
        if self.entered > 0 {
            busy += now.saturating_duration_since(self.since);
        }
        let alive = now.saturating_duration_since(self.created);
        (busy, alive.saturating_sub(busy))
    }
}

/// The clocks of the open spans of a subscriber that reports their timings.
#[derive(Debug, Default)]
pub(crate) struct Clocks {
    running: HashMap<Id, Timing>,
}

impl Clocks {
    pub(crate) fn start(&mut self, span: Id) {
        self.running.insert(span, Timing::start());
    }

    pub(crate) fn enter(&mut self, span: &Id) {
        if let Some(timing) = self.running.get_mut(span) {
            timing.enter();
        }
    }

    pub(crate) fn exit(&mut self, span: &Id) {
        if let Some(timing) = self.running.get_mut(span) {
            timing.exit();
        }
    }

    /// The busy and idle time of a span that closes, if its clock was started.
    pub(crate) fn stop(&mut self, span: &Id) -> Option<(Duration, Duration)> {
        self.running.remove(span).map(|timing| timing.busy_idle())
    }
}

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

    #[test]
    fn busy_time_runs_only_while_entered() {
        let mut timing = Timing::start();
        std::thread::sleep(Duration::from_millis(20));
        timing.enter();
        timing.enter(); // nested: the clock keeps running once
        std::thread::sleep(Duration::from_millis(20));
        timing.exit();
        std::thread::sleep(Duration::from_millis(5));
        timing.exit();
        timing.exit(); // an unmatched exit changes nothing
        let (busy, idle) = timing.busy_idle();
        assert!(busy >= Duration::from_millis(25), "busy {busy:?}");
        assert!(idle >= Duration::from_millis(20), "idle {idle:?}");
    }
}
