// Each argument whose type has no `Debug` gives one error that names both fixes.
pub struct Secret(u32);
pub struct Token;

#[vesk::instrument]
pub fn login(user: &str, secret: Secret, token: Token) -> u32 {
    let _ = (user, token);
    secret.0
}

// Skipping them is one of the fixes: this one compiles.
#[vesk::instrument(skip(secret, token))]
pub fn login_skipped(user: &str, secret: Secret, token: Token) -> u32 {
    let _ = (user, token);
    secret.0
}

fn main() {}
