// A compile-fail fixture: invalid on purpose, never walked.
fn ( {
