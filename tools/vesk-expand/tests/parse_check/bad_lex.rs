fn ok() {}
fn broken() {
    let s = "never closed;
}
