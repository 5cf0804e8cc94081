//! The exporter must not bring in another span or instrumentation library: neither the
//! crates of the `tracing` family nor OpenTelemetry's own API, SDK and exporter crates.
//! Checked on the resolved dependency tree (every feature, every target, build and dev
//! dependencies included) and on every lock file in the repository.

use std::path::{Path, PathBuf};
use std::process::Command;

/// Why a crate name is refused, if it is.
fn refused(name: &str) -> Option<&'static str> {
    let name = name.to_ascii_lowercase().replace('_', "-");
    if name.starts_with("tracing") {
        Some("a crate of the tracing family")
    } else if name.contains("instrument") {
        Some("an instrumentation crate")
    } else if name.starts_with("opentelemetry") {
        Some("an OpenTelemetry API, SDK or exporter crate")
    } else {
        None
    }
}

fn workspace_root() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).parent().expect("the workspace root").to_path_buf()
}

#[test]
fn the_rule_catches_the_names_it_must() {
    for name in [
        "tracing",
        "tracing-subscriber",
        "tracing_core",
        "opentelemetry_sdk",
        "opentelemetry-otlp",
        "my-instrumentation",
    ] {
        assert!(refused(name).is_some(), "{name}");
    }
    for name in ["prost", "ureq", "vesk", "vesk-otlp", "log", "fastrand"] {
        assert_eq!(refused(name), None, "{name}");
    }
}

#[test]
fn no_refused_crate_is_in_the_exporters_dependency_tree() {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let output = Command::new(cargo)
        .current_dir(workspace_root())
        .args(["tree", "-p", "vesk-otlp", "--all-features", "--target", "all"])
        .args(["-e", "normal,build,dev", "--prefix", "none", "--format", "{p}"])
        .output()
        .expect("cargo tree runs");
    let tree = String::from_utf8_lossy(&output.stdout);
    assert!(
        output.status.success(),
        "cargo tree failed: {}",
        String::from_utf8_lossy(&output.stderr)
    );
    let names: Vec<&str> = tree.lines().filter_map(|line| line.split_whitespace().next()).collect();
    assert!(names.contains(&"prost") && names.contains(&"ureq"), "the tree was read: {names:?}");
    let found: Vec<String> = names
        .iter()
        .filter_map(|name| refused(name).map(|why| format!("{name} ({why})")))
        .collect();
    assert!(found.is_empty(), "refused crates in the tree: {found:?}");
}

#[test]
fn no_lock_file_in_the_repository_names_a_refused_crate() {
    let mut locks = Vec::new();
    find_locks(&workspace_root(), &mut locks);
    assert!(!locks.is_empty(), "the workspace's lock file is found");
    for lock in locks {
        let text = std::fs::read_to_string(&lock).expect("a readable lock file");
        let found: Vec<&str> = text
            .lines()
            .filter_map(|line| line.strip_prefix("name = \""))
            .filter_map(|rest| rest.strip_suffix('"'))
            .filter(|name| refused(name).is_some())
            .collect();
        assert!(found.is_empty(), "{} names {found:?}", lock.display());
    }
}

fn find_locks(dir: &Path, locks: &mut Vec<PathBuf>) {
    let Ok(entries) = std::fs::read_dir(dir) else { return };
    for entry in entries.flatten() {
        let path = entry.path();
        let name = entry.file_name();
        if path.is_dir() {
            // Build output and version control are not part of the sources.
            if name != "target" && name != ".git" {
                find_locks(&path, locks);
            }
        } else if name == "Cargo.lock" {
            locks.push(path);
        }
    }
}
