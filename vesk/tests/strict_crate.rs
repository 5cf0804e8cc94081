//! Builds `tests/strict_crate`, a `#![no_std]` library under
//! `#![forbid(unsafe_code)]` and `#![deny(missing_docs, warnings, clippy::all)]`,
//! that uses every macro of this crate and `#[vesk::instrument]`: what they
//! expand to must compile there, and pass clippy when clippy is installed.

use std::path::{Path, PathBuf};
use std::process::Command;

fn cargo(args: &[&str]) -> Command {
    let crate_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/strict_crate");
    let target_dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("strict-crate");
    let mut command = Command::new(env!("CARGO"));
    command
        .args(args)
        .arg("--quiet")
        .arg("--manifest-path")
        .arg(crate_dir.join("Cargo.toml"))
        .arg("--target-dir")
        .arg(target_dir)
        // Lints must come from the crate's own attributes, not the caller's flags.
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS");
    command
}

fn run(mut command: Command) {
    let output = command.output().expect("cargo runs");
    assert!(
        output.status.success(),
        "{command:?} failed:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
}

#[test]
fn expansions_build_in_a_no_std_crate_with_strict_lints() {
    run(cargo(&["build"]));
    let clippy = Command::new(env!("CARGO")).args(["clippy", "--version"]).output();
    if clippy.is_ok_and(|output| output.status.success()) {
        let mut command = cargo(&["clippy"]);
        command.args(["--", "-D", "warnings"]);
        run(command);
    } else {
        eprintln!("cargo clippy is not installed; checked the build only");
    }
}
