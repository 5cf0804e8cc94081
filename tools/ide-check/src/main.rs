//! `vesk-ide-check`: expands `#[vesk::instrument]` under the toolchain's rust-analyzer
//! proc-macro server, in both of its span modes, and compares every token and span, and
//! where each error of the attribute is shown, with what rustc made of the same input.
//!
//! rustc's answer comes from compiling `cases.rs` with two recording attributes around the
//! attribute (`vesk-ide-recorder`); the server gets exactly the tokens and spans that rustc
//! handed the attribute. Inputs an editor sends while the user types (cut-off bodies,
//! delimiters its parser recovered, a missing return type) are made from recorded inputs and
//! go to the server alone: the function must come back with its body.
//!
//! Run by `tools/test-extra/ide-check.sh`; without the server in the toolchain it says so and
//! succeeds.

mod compare;
mod flat;
mod rustc;
mod server;
mod tables;
mod tree;

use std::path::{Path, PathBuf};

fn main() {
    // The nesting cases recurse thousands of groups deep through the client's trees.
    let run = std::thread::Builder::new().stack_size(256 << 20).spawn(run).expect("a thread");
    std::process::exit(run.join().unwrap_or(2));
}

fn run() -> i32 {
    let Some(server) = server::find() else {
        println!("ide-check: skipped, the toolchain ships no rust-analyzer-proc-macro-srv");
        return 0;
    };
    let root = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..");
    match tables::run_all(&root, &server, &scratch_dir()) {
        Ok((passed, failed)) => {
            println!("ide-check: {passed} passed, {failed} failed");
            i32::from(failed != 0)
        }
        Err(problem) => {
            eprintln!("ide-check: {problem}");
            1
        }
    }
}

fn scratch_dir() -> PathBuf {
    let dir = std::env::temp_dir().join(format!("vesk-ide-check-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).expect("a scratch directory");
    dir
}

/// Removes the scratch directory when the run ends.
pub struct Scratch<'a>(pub &'a Path);

impl Drop for Scratch<'_> {
    fn drop(&mut self) {
        let _ = std::fs::remove_dir_all(self.0);
    }
}
