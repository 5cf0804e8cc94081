// `err` on a function that does not return `Result`: one error at the attribute says that
// `err` needs a `Result`, for a synchronous and an `async` function.
#[vesk::instrument(err)]
fn count(n: u32) -> u32 {
    n + 1
}

#[vesk::instrument(err, ret)]
async fn fetch(id: u64) -> Option<u64> {
    Some(id)
}

fn main() {
    let _ = count(1);
    let _ = fetch(2);
}
