//! Compiles the C++ core with the `cc` crate. The source list is every `.cpp` file under
//! `core/src`, found the same way as the CMake build finds it.
use std::path::{Path, PathBuf};

fn cpp_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<_> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("reading {}: {e}", dir.display()))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            cpp_sources(&path, out);
        } else if path.extension().is_some_and(|x| x == "cpp") {
            out.push(path);
        }
    }
}

fn main() {
    let root = Path::new("core/src");
    let mut sources = Vec::new();
    cpp_sources(root, &mut sources);
    println!("cargo:rerun-if-changed=core/src");
    for s in &sources {
        println!("cargo:rerun-if-changed={}", s.display());
    }
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .std("c++20")
        .include(root)
        .files(&sources)
        // The compiler loads the macro in debug builds too; an optimised core keeps expansion
        // fast there, and -O1 keeps the build of the core itself short.
        .opt_level(1)
        .debug(false)
        .flag_if_supported("-fvisibility=hidden")
        .warnings(true);
    build.compile("vesk_core");
}
