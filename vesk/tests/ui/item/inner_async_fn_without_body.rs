// An inner `async fn` declared without a body is no async-trait shape: the function is
// instrumented as an ordinary one, and the compiler reports the missing body itself.
use std::future::Future;
use std::pin::Pin;

#[vesk::instrument]
fn outer() -> Pin<Box<dyn Future<Output = ()>>> {
    async fn inner();
    Box::pin(inner())
}

fn main() {}
