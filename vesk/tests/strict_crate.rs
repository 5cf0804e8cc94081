//! Builds `tests/strict_crate`, a `#![no_std]` library under
//! `#![forbid(unsafe_code)]` and `#![deny(missing_docs, warnings, clippy::all)]`,
//! that uses every macro of this crate and `#[vesk::instrument]`: what they
//! expand to must compile there, and pass clippy when clippy is installed.
//!
//! The crate is copied next to the build output together with the workspace's
//! lock file, so that it builds with the workspace's dependency versions and
//! leaves the source tree untouched.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

fn copy_dir(from: &Path, to: &Path) {
    fs::create_dir_all(to).unwrap();
    for entry in fs::read_dir(from).unwrap() {
        let entry = entry.unwrap();
        let target = to.join(entry.file_name());
        if entry.file_type().unwrap().is_dir() {
            copy_dir(&entry.path(), &target);
        } else {
            fs::copy(entry.path(), target).unwrap();
        }
    }
}

/// Lays out the crate in the build directory and returns its manifest.
fn prepare(work: &Path) -> PathBuf {
    let vesk_dir = Path::new(env!("CARGO_MANIFEST_DIR"));
    let crate_dir = work.join("crate");
    copy_dir(&vesk_dir.join("tests/strict_crate"), &crate_dir);
    let manifest = crate_dir.join("Cargo.toml");
    let text = fs::read_to_string(&manifest).unwrap();
    let dependency = format!("vesk = {{ path = {:?} }}", vesk_dir.display().to_string());
    let text = text.replace(r#"vesk = { path = "../.." }"#, &dependency);
    assert!(text.contains(&dependency), "the manifest names vesk by `path = \"../..\"`");
    fs::write(&manifest, text).unwrap();
    let lock = vesk_dir.join("../Cargo.lock");
    if lock.exists() {
        fs::copy(lock, crate_dir.join("Cargo.lock")).unwrap();
    }
    manifest
}

fn cargo(manifest: &Path, target_dir: &Path, args: &[&str]) -> Command {
    let mut command = Command::new(env!("CARGO"));
    command
        .args(args)
        .arg("--quiet")
        .arg("--manifest-path")
        .arg(manifest)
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
    let work = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("strict-crate");
    let manifest = prepare(&work);
    let target_dir = work.join("target");
    run(cargo(&manifest, &target_dir, &["build"]));
    let clippy = Command::new(env!("CARGO")).args(["clippy", "--version"]).output();
    if clippy.is_ok_and(|output| output.status.success()) {
        let mut command = cargo(&manifest, &target_dir, &["clippy"]);
        command.args(["--", "-D", "warnings"]);
        run(command);
    } else {
        eprintln!("cargo clippy is not installed; checked the build only");
    }
}
