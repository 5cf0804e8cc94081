//! Compiles the C++ core into a static library that the macro links.
//!
//! A user's `cargo build` compiles this crate from clean, so its build time matters. The
//! sources (`core/sources.txt`) are gathered into as many translation units as cargo gives
//! jobs (at most eight), balanced by size, and compiled at once; names at file scope,
//! anonymous namespaces included, must therefore be unique across the core. Code that only
//! tests and tools use lives in `core/testing`, of which this build takes the test entry
//! point alone, and only with the `test-hooks` feature.
//!
//! The compiler is run directly on Unix-like hosts (a proc macro is always built for the
//! host): `CXX` (or `CXX_<target>`, `HOST_CXX`) names it, default `c++`, with the flags of
//! `core/flags.txt`, and `CXXFLAGS` (likewise) adds flags. With MSVC, where finding the
//! compiler takes the registry and the Visual Studio installer, the `cc` crate does it, with
//! the standard of `flags.txt`. The CMake builds of the tests, the tools and the fuzz targets
//! read the same two files (`core/core.cmake`).
//!
//! The script itself is compiled before anything else can start, without optimisation, so
//! it is kept small and plain: loops rather than iterator chains and library sorts, whose
//! generic code would each be compiled anew for it.
use std::path::{Path, PathBuf};

/// The compiler flags (why these: the file's comments), one a line; `#` starts a comment.
const FLAGS: &str = include_str!("core/flags.txt");
/// The sources, relative to `core`, one a line.
const SOURCES: &str = include_str!("core/sources.txt");
const MAX_UNITS: usize = 8;

/// The core's `extern "C"` entry points. The build gives each a name that carries this
/// crate's version (`vesk_core_v0_1_0_expand`), which `src/ffi.rs` links to, so that two
/// versions of the macro in one dependency graph never share a symbol; the CMake build, its
/// tests and tools keep the plain names.
const EXPORTED: [&str; 3] = ["vesk_core_expand", "vesk_core_expand_test_mode", "vesk_core_free"];

fn main() {
    let manifest = PathBuf::from(env("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env("OUT_DIR").expect("cargo sets OUT_DIR"));
    let core = manifest.join("core");
    println!("cargo:rerun-if-changed=core/src");

    let mut sources = Vec::new();
    for path in entries(SOURCES) {
        sources.push(Source::new(core.join(path)));
    }
    if env("CARGO_FEATURE_TEST_HOOKS").is_some() {
        println!("cargo:rerun-if-changed=core/testing/hooks.cpp");
        sources.push(Source::new(core.join("testing/hooks.cpp")));
    }
    let jobs = match env("NUM_JOBS").map(|j| j.parse::<usize>()) {
        Some(Ok(j)) if j > 0 => j,
        _ => 1,
    };
    let units = write_units(&mut sources, jobs.min(MAX_UNITS), &out_dir);
    let includes = [core.join("src"), core.clone()];
    let tag =
        symbol_tag(&std::env::var("CARGO_PKG_VERSION").expect("cargo sets CARGO_PKG_VERSION"));
    println!("cargo:rustc-env=VESK_CORE_SYMBOL_TAG={tag}");
    let mut renames = Vec::new();
    for name in EXPORTED {
        renames.push((name, name.replacen("vesk_core_", &format!("vesk_core_{tag}_"), 1)));
    }

    #[cfg(target_env = "msvc")]
    msvc::compile(&units, &includes, &renames);
    #[cfg(not(target_env = "msvc"))]
    unix::compile(&units, &includes, &renames, &out_dir);
}

/// `v` and the version with every character that cannot stand in a C identifier made `_`:
/// `0.2.0-rc.1` gives `v0_2_0_rc_1`.
fn symbol_tag(version: &str) -> String {
    let mut tag = String::from("v");
    for c in version.chars() {
        tag.push(if c.is_ascii_alphanumeric() { c } else { '_' });
    }
    tag
}

fn env(name: &str) -> Option<String> {
    println!("cargo:rerun-if-env-changed={name}");
    match std::env::var(name) {
        Ok(v) if !v.is_empty() => Some(v),
        _ => None,
    }
}

/// A source file and its size, by which the units are balanced.
struct Source {
    path: PathBuf,
    size: u64,
}

impl Source {
    fn new(path: PathBuf) -> Source {
        let size = match std::fs::metadata(&path) {
            Ok(m) => m.len(),
            Err(e) => panic!("{} (listed in core/sources.txt): {e}", path.display()),
        };
        Source { path, size }
    }
}

/// The lines of a list file that are neither empty nor a comment.
fn entries(text: &str) -> Vec<&str> {
    let mut out = Vec::new();
    for line in text.lines() {
        let line = line.trim();
        if !line.is_empty() && !line.starts_with('#') {
            out.push(line);
        }
    }
    out
}

/// The standard of the `-std=` flag (`c++20`).
#[cfg(target_env = "msvc")]
fn standard() -> &'static str {
    for flag in entries(FLAGS) {
        if let Some(std) = flag.strip_prefix("-std=") {
            return std;
        }
    }
    panic!("core/flags.txt has no -std= line");
}

/// Spreads the sources over `count` units, largest first into the smallest unit (ties by
/// path, so the units do not depend on the order the directory lists), and writes each unit
/// as a file of `#include`s. Returns the units' paths.
fn write_units(sources: &mut [Source], count: usize, out_dir: &Path) -> Vec<PathBuf> {
    // Insertion sort: a few dozen files.
    for i in 1..sources.len() {
        let mut j = i;
        while j > 0 && before(&sources[j], &sources[j - 1]) {
            sources.swap(j, j - 1);
            j -= 1;
        }
    }
    let count = count.min(sources.len()).max(1);
    let mut sizes = vec![0u64; count];
    let mut texts =
        vec![String::from("// Generated by build.rs: one translation unit of the core.\n"); count];
    for source in sources.iter() {
        let mut smallest = 0;
        for u in 1..count {
            if sizes[u] < sizes[smallest] {
                smallest = u;
            }
        }
        sizes[smallest] += source.size;
        texts[smallest].push_str(&format!("#include \"{}\"\n", source.path.display()));
    }
    let mut units = Vec::new();
    for (i, text) in texts.iter().enumerate() {
        let unit = out_dir.join(format!("vesk_core_{i}.cpp"));
        // Rewrite only when the contents change, so cargo's freshness checks stay quiet.
        let same = match std::fs::read_to_string(&unit) {
            Ok(old) => old == *text,
            Err(_) => false,
        };
        if !same {
            std::fs::write(&unit, text).expect("writing a translation unit");
        }
        units.push(unit);
    }
    units
}

/// Larger files first, then by path.
fn before(a: &Source, b: &Source) -> bool {
    a.size > b.size || (a.size == b.size && a.path < b.path)
}

/// What to tell a user whose machine cannot build the core.
fn need_compiler(problem: &str) -> ! {
    eprintln!(
        "error: {problem}\n\n\
         vesk-macros compiles its engine, written in C++20, when it is built. Install a C++ \
         compiler with C++20 support (g++ 12 and clang++ 14 are tested; on Debian or Ubuntu \
         `apt install g++`, on Fedora `dnf install gcc-c++`, on macOS `xcode-select --install`), \
         or point the CXX environment variable at one."
    );
    std::process::exit(1);
}

#[cfg(not(target_env = "msvc"))]
mod unix {
    use std::path::{Path, PathBuf};
    use std::process::{Child, Command, Stdio};

    use super::{entries, env, need_compiler, FLAGS};

    /// The first of the variables that cc-style builds consult for `name`, most specific first.
    fn tool_var(name: &str) -> Option<String> {
        let target = env("TARGET").unwrap_or_default();
        let names = [
            format!("{name}_{target}"),
            format!("{name}_{}", target.replace('-', "_")),
            format!("HOST_{name}"),
            name.to_string(),
        ];
        for n in &names {
            if let Some(v) = env(n) {
                return Some(v);
            }
        }
        None
    }

    fn words(text: &str, out: &mut Vec<String>) {
        for w in text.split_whitespace() {
            out.push(w.to_string());
        }
    }

    pub(super) fn compile(
        units: &[PathBuf],
        includes: &[PathBuf],
        renames: &[(&str, String)],
        out_dir: &Path,
    ) {
        // `CXX` may carry a wrapper and leading flags (`ccache g++ -m64`).
        let mut flags = Vec::new();
        words(&tool_var("CXX").unwrap_or_default(), &mut flags);
        let program = if flags.is_empty() { "c++".to_string() } else { flags.remove(0) };
        for f in entries(FLAGS) {
            flags.push(f.to_string());
        }
        let target_os = env("CARGO_CFG_TARGET_OS").unwrap_or_default();
        if target_os != "windows" {
            flags.push("-fPIC".to_string()); // linked into the macro's shared library
        }
        for i in includes {
            flags.push(format!("-I{}", i.display()));
        }
        for (name, renamed) in renames {
            flags.push(format!("-D{name}={renamed}"));
        }
        words(&tool_var("CXXFLAGS").unwrap_or_default(), &mut flags);

        let mut objects = Vec::new();
        let mut children: Vec<Child> = Vec::new();
        for unit in units {
            let object = unit.with_extension("o");
            let child = Command::new(&program)
                .args(&flags)
                .arg("-c")
                .arg(unit)
                .arg("-o")
                .arg(&object)
                .stdin(Stdio::null())
                .stdout(Stdio::null())
                .stderr(Stdio::piped())
                .spawn();
            match child {
                Ok(c) => children.push(c),
                Err(e) if e.kind() == std::io::ErrorKind::NotFound => {
                    need_compiler(&format!("no C++ compiler: `{program}` was not found"))
                }
                Err(e) => need_compiler(&format!("running `{program}` failed: {e}")),
            }
            objects.push(object);
        }
        let mut errors = Vec::new();
        for child in children {
            match child.wait_with_output() {
                Ok(out) if out.status.success() => {}
                Ok(out) => errors.push(String::from_utf8_lossy(&out.stderr).into_owned()),
                Err(e) => need_compiler(&format!("running `{program}` failed: {e}")),
            }
        }
        if !errors.is_empty() {
            report_failure(&program, &flags, &errors, out_dir);
        }

        let lib = out_dir.join("libvesk_core.a");
        let _ = std::fs::remove_file(&lib);
        let ar = tool_var("AR").unwrap_or_else(|| "ar".to_string());
        match Command::new(&ar).arg("crs").arg(&lib).args(&objects).status() {
            Ok(s) if s.success() => {}
            Ok(s) => panic!("`{ar} crs` failed ({s}) making {}", lib.display()),
            Err(e) => panic!("running `{ar}` failed: {e} (set AR to the archiver)"),
        }
        println!("cargo:rustc-link-search=native={}", out_dir.display());
        println!("cargo:rustc-link-lib=static=vesk_core");
        // The core uses the C++ standard library.
        let stdlib = match target_os.as_str() {
            "macos" | "ios" | "freebsd" | "openbsd" => "c++",
            _ => "stdc++",
        };
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }

    /// A compiler that cannot compile C++20 at all gets the message on what to install;
    /// anything else is a real compile error, shown as the compiler gave it.
    fn report_failure(program: &str, flags: &[String], errors: &[String], out_dir: &Path) -> ! {
        let probe_src = out_dir.join("probe_cxx20.cpp");
        let _ = std::fs::write(
            &probe_src,
            "#include <version>\n#if __cplusplus < 202002L\n#error not C++20\n#endif\n\
             template <class T> concept C = sizeof(T) > 0;\nint main() {}\n",
        );
        let probe = Command::new(program)
            .args(flags)
            .arg("-fsyntax-only")
            .arg(&probe_src)
            .stdout(Stdio::null())
            .stderr(Stdio::null())
            .status();
        if !matches!(probe, Ok(s) if s.success()) {
            need_compiler(&format!("the C++ compiler `{program}` does not compile C++20"));
        }
        for e in errors {
            eprintln!("{e}");
        }
        panic!("compiling the C++ core of vesk-macros with `{program}` failed");
    }
}

#[cfg(target_env = "msvc")]
mod msvc {
    use std::path::PathBuf;

    pub(super) fn compile(units: &[PathBuf], includes: &[PathBuf], renames: &[(&str, String)]) {
        let mut build = cc::Build::new();
        build.cpp(true).std(super::standard()).files(units).opt_level(1).debug(false);
        for i in includes {
            build.include(i);
        }
        for (name, renamed) in renames {
            build.define(name, renamed.as_str());
        }
        if let Err(e) = build.try_compile("vesk_core") {
            super::need_compiler(&format!("compiling the C++ core failed: {e}"));
        }
    }
}
