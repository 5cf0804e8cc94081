//! Parameters that the compiler may remove under `#[cfg(...)]` are not recorded, whether
//! the condition holds or not; the other arguments are.
#![deny(warnings)]

/// `verbose` exists only with the feature `extra`.
#[vesk::instrument]
pub fn run(#[cfg(feature = "extra")] verbose: bool, n: u32) -> u32 {
    #[cfg(feature = "extra")]
    if verbose {
        return n * 10;
    }
    n
}

/// `skip` may name a conditional parameter, present or not.
#[vesk::instrument(skip(verbose), ret)]
pub fn skipped(n: u32, #[cfg_attr(feature = "extra", allow(unused))] verbose: bool) -> u32 {
    let _ = verbose;
    n + 1
}

/// On a method, and on an async function.
pub struct Counter(pub u32);

impl Counter {
    #[vesk::instrument(skip(self))]
    pub fn add(
        &self,
        #[cfg(not(feature = "extra"))] by: u32,
        #[cfg(feature = "extra")] by: u64,
    ) -> u64 {
        // With the feature, `by` is already a `u64`.
        #[allow(clippy::useless_conversion)]
        let by = u64::from(by);
        u64::from(self.0) + by
    }
}

#[vesk::instrument]
pub async fn fetch(id: u32, #[cfg(feature = "extra")] trace: &str) -> u32 {
    #[cfg(feature = "extra")]
    let _ = trace;
    id
}

#[cfg(test)]
mod tests {
    use super::*;
    use vesk::testing::{self, block_on, RecordedValue};

    #[test]
    fn conditional_parameters_are_not_recorded() {
        let captured = testing::capture(|| {
            #[cfg(feature = "extra")]
            assert_eq!(run(true, 2), 20);
            #[cfg(not(feature = "extra"))]
            assert_eq!(run(2), 2);
            assert_eq!(skipped(1, false), 2);
            assert_eq!(Counter(1).add(2), 3);
            #[cfg(feature = "extra")]
            assert_eq!(block_on(fetch(4, "t")), 4);
            #[cfg(not(feature = "extra"))]
            assert_eq!(block_on(fetch(4)), 4);
        });
        captured.span("run").assert_field("n", RecordedValue::U64(2)).assert_no_field("verbose");
        captured
            .span("skipped")
            .assert_field("n", RecordedValue::U64(1))
            .assert_no_field("verbose");
        captured.span("add").assert_no_field("by").assert_no_field("self");
        captured.span("fetch").assert_field("id", RecordedValue::U64(4)).assert_no_field("trace");
    }
}
