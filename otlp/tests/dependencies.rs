//! The exporter must not bring in another span or instrumentation library: neither the
//! function-instrumentation libraries and their family (known to the project only by the
//! digests of their names, in `tools/corpus/refused-crates.txt`, which the corpus check reads
//! too) nor OpenTelemetry's own API, SDK and exporter crates, nor rust-analyzer's `ra_ap_*`
//! crates (the IDE check writes its own client). Checked on the resolved
//! dependency tree (every feature, every target, build and dev dependencies included) and on
//! every lock file in the repository.

use std::collections::HashSet;
use std::path::{Path, PathBuf};
use std::process::Command;

use sha2::{Digest, Sha256};

/// The digests of refused names, by how a name is matched against them.
#[derive(Default)]
struct Digests {
    /// A word that starts the crate names of a family.
    family: HashSet<String>,
    /// A word that marks a crate wherever it stands in its name.
    marking: HashSet<String>,
    /// Whole crate names.
    whole: HashSet<String>,
}

impl Digests {
    fn parse(text: &str) -> Digests {
        let mut digests = Digests::default();
        for line in text.lines().filter(|line| !line.trim().is_empty() && !line.starts_with('#')) {
            let mut words = line.split_whitespace();
            let (kind, value) = (words.next(), words.next().map(str::to_owned));
            let set = match kind {
                Some("family") => &mut digests.family,
                Some("marking") => &mut digests.marking,
                Some("whole") => &mut digests.whole,
                _ => panic!("a line of an unknown kind: {line}"),
            };
            set.insert(value.unwrap_or_else(|| panic!("a line without a digest: {line}")));
        }
        digests
    }

    fn refuses(&self, name: &str) -> bool {
        let digest = |text: &str| format!("{:x}", Sha256::digest(text.as_bytes()));
        let ends = || (1..=name.len()).filter(|&end| name.is_char_boundary(end));
        self.whole.contains(&digest(name))
            || ends().any(|end| self.family.contains(&digest(&name[..end])))
            || (0..name.len()).filter(|&start| name.is_char_boundary(start)).any(|start| {
                ends()
                    .filter(|&end| end > start)
                    .any(|end| self.marking.contains(&digest(&name[start..end])))
            })
    }
}

fn project_digests() -> Digests {
    Digests::parse(include_str!("../../tools/corpus/refused-crates.txt"))
}

/// Why a crate name is refused, if it is.
fn refused(digests: &Digests, name: &str) -> Option<&'static str> {
    let name = name.to_ascii_lowercase();
    if digests.refuses(&name) || digests.refuses(&name.replace('_', "-")) {
        Some("an instrumentation library or one of its family")
    } else if name.starts_with("opentelemetry") {
        Some("an OpenTelemetry API, SDK or exporter crate")
    } else if name.starts_with("ra_ap_") || name.starts_with("ra-ap-") {
        Some("a crate of rust-analyzer's own: tools/ide-check speaks its server's protocol itself")
    } else {
        None
    }
}

fn workspace_root() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).parent().expect("the workspace root").to_path_buf()
}

#[test]
fn the_rule_matches_families_marking_words_and_whole_names() {
    let hex = |text: &str| format!("{:x}", Sha256::digest(text.as_bytes()));
    let digests = Digests::parse(&format!(
        "# made-up names\nfamily {}\nmarking {}\nwhole {}\n",
        hex("quux"),
        hex("zorp"),
        hex("blip-blop")
    ));
    for name in ["quux", "quux-core", "quux_macros", "my-zorp-kit", "zorp", "blip-blop"] {
        assert!(refused(&digests, name).is_some(), "{name}");
    }
    for name in
        ["blip", "blip-blop-x", "qu-ux", "zor", "opentelemetry_sdk", "ra_ap_proc_macro_api", "rap"]
    {
        let by_prefix = name.starts_with("opentelemetry") || name.starts_with("ra_ap_");
        assert_eq!(refused(&digests, name).is_some(), by_prefix, "{name}");
    }
}

#[test]
fn the_project_list_refuses_none_of_the_crates_the_exporter_uses() {
    let digests = project_digests();
    assert!(!digests.family.is_empty() && !digests.marking.is_empty() && !digests.whole.is_empty());
    for name in [
        "prost",
        "ureq",
        "vesk",
        "vesk-otlp",
        "vesk-macros",
        "log",
        "fastrand",
        "rtrb",
        "serde_json",
        "futures-core",
        "http",
        "bytes",
        "itoa",
        "flate2",
        "miniz_oxide",
        "crc32fast",
        "adler2",
        "httpdate",
    ] {
        assert_eq!(refused(&digests, name), None, "{name}");
    }
}

/// The names of the crates in `package`'s dependency tree with every feature on, for
/// every target, with build and dev dependencies, or only the normal ones.
fn tree(package: &str, edges: &str) -> Vec<String> {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let output = Command::new(cargo)
        .current_dir(workspace_root())
        .args(["tree", "-p", package, "--all-features", "--target", "all"])
        .args(["-e", edges, "--prefix", "none", "--format", "{p}"])
        .output()
        .expect("cargo tree runs");
    assert!(
        output.status.success(),
        "cargo tree failed: {}",
        String::from_utf8_lossy(&output.stderr)
    );
    let tree = String::from_utf8_lossy(&output.stdout);
    tree.lines().filter_map(|line| line.split_whitespace().next()).map(str::to_owned).collect()
}

#[test]
fn no_refused_crate_is_in_the_exporters_or_the_runtimes_dependency_tree() {
    let digests = project_digests();
    for (package, read) in [
        ("vesk-otlp", ["prost", "ureq", "flate2", "miniz_oxide", "httpdate"].as_slice()),
        ("vesk", ["futures-core", "log", "http"].as_slice()),
    ] {
        let names = tree(package, "normal,build,dev");
        assert!(read.iter().all(|name| names.iter().any(|n| n == name)), "read: {names:?}");
        let found: Vec<String> = names
            .iter()
            .filter_map(|name| refused(&digests, name).map(|why| format!("{name} ({why})")))
            .collect();
        assert!(found.is_empty(), "refused crates in the tree of {package}: {found:?}");
    }
}

#[test]
fn the_runtimes_stream_support_brings_in_futures_core_alone() {
    // `futures-core` without its default features depends on nothing; the rest of the
    // `futures` family stays out of the runtime's normal dependencies.
    let names = tree("vesk", "normal");
    let family: Vec<&String> = names.iter().filter(|name| name.starts_with("futures")).collect();
    assert_eq!(family, ["futures-core"], "{names:?}");
}

#[test]
fn no_lock_file_in_the_repository_names_a_refused_crate() {
    let digests = project_digests();
    let mut locks = Vec::new();
    find_locks(&workspace_root(), &mut locks);
    assert!(!locks.is_empty(), "the workspace's lock file is found");
    for lock in locks {
        let text = std::fs::read_to_string(&lock).expect("a readable lock file");
        let found: Vec<&str> = text
            .lines()
            .filter_map(|line| line.strip_prefix("name = \""))
            .filter_map(|rest| rest.strip_suffix('"'))
            .filter(|name| refused(&digests, name).is_some())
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

/// The runtime's benchmark (`tools/bench-runtime`, a workspace of its own so that the tests
/// never build its peer) holds fastrace with its own crates and general ones, nothing more of
/// the kind: its lock file is the resolved tree, every build and dev dependency included.
#[test]
fn the_runtime_benchmark_holds_fastrace_and_general_crates_only() {
    let digests = project_digests();
    let lock = workspace_root().join("tools/bench-runtime/Cargo.lock");
    let text = std::fs::read_to_string(&lock).expect("the benchmark's lock file");
    let names: Vec<&str> = text
        .lines()
        .filter_map(|line| line.strip_prefix("name = \""))
        .filter_map(|rest| rest.strip_suffix('"'))
        .collect();
    assert!(names.contains(&"fastrace") && names.contains(&"vesk"), "the tree was read: {names:?}");
    let refused_names: Vec<&&str> =
        names.iter().filter(|name| refused(&digests, name).is_some()).collect();
    assert!(refused_names.is_empty(), "refused crates in the benchmark: {refused_names:?}");
    // fastrace's own crates, and none of its reporters (which bring OpenTelemetry's).
    let family: Vec<&&str> = names.iter().filter(|name| name.starts_with("fastrace")).collect();
    assert_eq!(family, [&"fastrace", &"fastrace-macro"], "{family:?}");
}

/// `major.minor.patch` of a `rust-version`, a missing part as 0.
fn rust_version(text: &str) -> (u64, u64, u64) {
    let mut parts = text.split('.').map(|part| part.parse::<u64>().expect("a rust-version number"));
    let mut next = || parts.next().unwrap_or(0);
    (next(), next(), next())
}

/// No crate that a published crate depends on (normal and build dependencies, every feature
/// of the crate, every target, as `cargo tree` resolves them from the lock file for that
/// crate alone) declares a `rust-version` newer than the published crate's own: a user
/// with the declared compiler can build what the lock holds.
#[test]
fn no_dependency_needs_a_newer_rust_than_the_crate_that_uses_it() {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let run = |args: &[&str]| {
        let output = Command::new(&cargo)
            .current_dir(workspace_root())
            .args(args)
            .output()
            .expect("cargo runs");
        let stderr = String::from_utf8_lossy(&output.stderr);
        assert!(output.status.success(), "cargo {args:?}: {stderr}");
        String::from_utf8(output.stdout).expect("UTF-8")
    };
    let metadata = run(&["metadata", "--format-version", "1", "--all-features", "--locked"]);
    let metadata: serde_json::Value = serde_json::from_str(&metadata).expect("JSON");
    let packages = metadata["packages"].as_array().expect("packages");
    let rust_version_of = |name: &str, version: &str| {
        packages
            .iter()
            .find(|p| p["name"] == name && p["version"] == version)
            .unwrap_or_else(|| panic!("{name} {version} is in the metadata"))["rust_version"]
            .as_str()
    };
    let members = metadata["workspace_members"].as_array().expect("members");
    let published: Vec<&serde_json::Value> = packages
        .iter()
        .filter(|p| members.contains(&p["id"]))
        // Crates with `publish = false` are the project's own tests.
        .filter(|p| !p["publish"].as_array().is_some_and(|registries| registries.is_empty()))
        .collect();
    let mut checked = Vec::new();
    let mut too_new = Vec::new();
    for package in published {
        let name = package["name"].as_str().expect("a name");
        let ours = package["rust_version"].as_str().expect("a published crate declares it");
        let tree = run(&[
            "tree",
            "-p",
            name,
            "--all-features",
            "--target",
            "all",
            "-e",
            "normal,build",
            "--prefix",
            "none",
            "--format",
            "{p}",
            "--locked",
        ]);
        for line in tree.lines() {
            let mut words = line.split_whitespace();
            let (Some(dep), Some(version)) = (words.next(), words.next()) else { continue };
            let version = version.trim_start_matches('v');
            if let Some(theirs) = rust_version_of(dep, version) {
                if rust_version(theirs) > rust_version(ours) {
                    too_new
                        .push(format!("{name} (Rust {ours}) uses {dep} {version} (Rust {theirs})"));
                }
            }
            checked.push(format!("{name}: {dep}"));
        }
    }
    for expected in
        ["vesk: serde_json", "vesk: log", "vesk: http", "vesk-otlp: prost", "vesk-macros: cc"]
    {
        assert!(checked.iter().any(|c| c == expected), "{expected} was checked: {checked:?}");
    }
    assert!(too_new.is_empty(), "dependencies newer than the declared rust-version: {too_new:#?}");
}
