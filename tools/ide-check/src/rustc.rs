//! rustc's answer: the cases' file compiled with the recorder, and the errors it printed.

use std::collections::HashMap;
use std::path::{Path, PathBuf};
use std::process::Command;

use serde_json::Value;

use crate::tree::{parse_recording, Tree};

/// What the cases need from the workspace's debug build.
pub struct Artifacts {
    /// The `vesk` library, for `--extern vesk`.
    pub vesk: PathBuf,
    /// The macro's dylib, which the server loads.
    pub macros: PathBuf,
    pub recorder: PathBuf,
    pub deps: PathBuf,
}

/// Builds `vesk` and the recorder with cargo (the macro as a user's build has it, without
/// test hooks) and finds their files in cargo's messages.
pub fn build(root: &Path) -> Result<Artifacts, String> {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let out = Command::new(cargo)
        .current_dir(root)
        .args([
            "build",
            "--quiet",
            "-p",
            "vesk",
            "-p",
            "vesk-ide-recorder",
            "--message-format=json",
        ])
        .output()
        .map_err(|e| format!("cannot run cargo: {e}"))?;
    if !out.status.success() {
        return Err(format!("cargo build failed:\n{}", String::from_utf8_lossy(&out.stderr)));
    }
    let mut files: HashMap<String, Vec<PathBuf>> = HashMap::new();
    for line in String::from_utf8_lossy(&out.stdout).lines() {
        let Ok(message) = serde_json::from_str::<Value>(line) else { continue };
        if message["reason"] != "compiler-artifact" {
            continue;
        }
        let name = message["target"]["name"].as_str().unwrap_or("").to_string();
        let paths = message["filenames"].as_array().into_iter().flatten();
        files.entry(name).or_default().extend(paths.filter_map(|p| p.as_str().map(PathBuf::from)));
    }
    let find = |name: &str, extension: &str| {
        files
            .get(name)
            .and_then(|paths| paths.iter().find(|p| p.extension().is_some_and(|e| e == extension)))
            .cloned()
            .ok_or(format!("cargo built no .{extension} of {name}"))
    };
    let dylib = std::env::consts::DLL_EXTENSION;
    let macros = find("vesk_macros", dylib)?;
    let deps = macros.parent().expect("a file in a directory").to_path_buf();
    Ok(Artifacts {
        vesk: find("vesk", "rlib")?,
        macros,
        recorder: find("vesk_ide_recorder", dylib)?,
        deps,
    })
}

/// An error rustc printed, with its primary span's byte range in the cases' file.
#[derive(Debug, Clone)]
pub struct Diagnostic {
    pub message: String,
    pub lo: u32,
    pub hi: u32,
}

pub struct Answer {
    /// The recordings by file name (`input-plain`, `output-plain`, ...).
    pub recordings: HashMap<String, Vec<Tree>>,
    pub errors: Vec<Diagnostic>,
}

/// Compiles `source` as a library crate (type checking only) with the recorder writing into
/// `dir`.
pub fn compile(artifacts: &Artifacts, source: &str, dir: &Path) -> Result<Answer, String> {
    let file = dir.join("cases.rs");
    std::fs::write(&file, source).map_err(|e| format!("writing {}: {e}", file.display()))?;
    let records = dir.join("records");
    std::fs::create_dir_all(&records).map_err(|e| e.to_string())?;
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".into());
    let mut vesk = std::ffi::OsString::from("vesk=");
    vesk.push(&artifacts.vesk);
    let mut recorder = std::ffi::OsString::from("vesk_ide_recorder=");
    recorder.push(&artifacts.recorder);
    let mut deps = std::ffi::OsString::from("dependency=");
    deps.push(&artifacts.deps);
    let out = Command::new(rustc)
        .env("VESK_IDE_RECORD", &records)
        // rustc parses the nesting cases recursively.
        .env("RUST_MIN_STACK", "268435456")
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--crate-name",
            "ide_cases",
            "--emit=metadata",
        ])
        .args(["--error-format=json", "-o"])
        .arg(dir.join("cases.rmeta"))
        .arg("-L")
        .arg(deps)
        .arg("--extern")
        .arg(vesk)
        .arg("--extern")
        .arg(recorder)
        .arg(&file)
        .output()
        .map_err(|e| format!("cannot run rustc: {e}"))?;
    let mut errors = Vec::new();
    for line in String::from_utf8_lossy(&out.stderr).lines() {
        let Ok(d) = serde_json::from_str::<Value>(line) else { continue };
        if d["level"] != "error"
            || d["message"].as_str().is_some_and(|m| m.starts_with("aborting due to"))
        {
            continue;
        }
        let spans = d["spans"].as_array().cloned().unwrap_or_default();
        let Some(primary) = spans.iter().find(|s| s["is_primary"] == true) else {
            return Err(format!("an error without a place: {}", d["rendered"]));
        };
        errors.push(Diagnostic {
            message: d["message"].as_str().unwrap_or("").to_string(),
            lo: primary["byte_start"].as_u64().unwrap_or(0) as u32,
            hi: primary["byte_end"].as_u64().unwrap_or(0) as u32,
        });
    }
    let mut recordings = HashMap::new();
    for entry in std::fs::read_dir(&records).map_err(|e| e.to_string())? {
        let path = entry.map_err(|e| e.to_string())?.path();
        let text = std::fs::read_to_string(&path).map_err(|e| e.to_string())?;
        let name = path.file_stem().unwrap_or_default().to_string_lossy().into_owned();
        recordings
            .insert(name.clone(), parse_recording(&text).map_err(|e| format!("{name}: {e}"))?);
    }
    if recordings.is_empty() {
        return Err(format!("rustc recorded nothing:\n{}", String::from_utf8_lossy(&out.stderr)));
    }
    Ok(Answer { recordings, errors })
}
