//! rust-analyzer's proc-macro server, as the toolchain ships it: one JSON request a line on
//! its standard input, one answer a line on its standard output.

use std::io::{BufRead, BufReader, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};

use serde_json::{json, Value};

/// The server of the toolchain that builds the project, if it ships one.
pub fn find() -> Option<PathBuf> {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".into());
    let out = Command::new(rustc).args(["--print", "sysroot"]).output().ok()?;
    let sysroot = String::from_utf8(out.stdout).ok()?;
    let path = Path::new(sysroot.trim()).join("libexec/rust-analyzer-proc-macro-srv");
    path.is_file().then_some(path)
}

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum SpanMode {
    /// Spans are numbers the client picks.
    Id,
    /// Spans index a table of file, anchor, range and syntax context: what the IDE uses.
    RustAnalyzer,
}

impl SpanMode {
    pub fn name(self) -> &'static str {
        match self {
            SpanMode::Id => "Id",
            SpanMode::RustAnalyzer => "RustAnalyzer",
        }
    }
}

pub struct Server {
    child: Child,
    stdin: ChildStdin,
    stdout: BufReader<ChildStdout>,
}

/// What the server answered to one expansion: the tree, and in `RustAnalyzer` mode its span
/// table.
pub struct Expansion {
    pub tree: Value,
    pub span_table: Vec<u32>,
}

impl Server {
    /// Starts a server in `mode` and checks that it speaks the protocol this client knows.
    pub fn start(path: &Path, mode: SpanMode) -> Result<Server, String> {
        let mut child = Command::new(path)
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "1")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .spawn()
            .map_err(|e| format!("cannot start {}: {e}", path.display()))?;
        let stdin = child.stdin.take().expect("piped");
        let stdout = BufReader::new(child.stdout.take().expect("piped"));
        let mut server = Server { child, stdin, stdout };
        let version = server.request(json!({"ApiVersionCheck": {}}))?;
        if version["ApiVersionCheck"].as_u64().map_or(true, |v| v < 6) {
            return Err(format!("the server speaks an older protocol: {version}"));
        }
        server.request(json!({"SetConfig": {"span_mode": mode.name()}}))?;
        Ok(server)
    }

    fn request(&mut self, request: Value) -> Result<Value, String> {
        let line = format!("{request}\n");
        self.stdin
            .write_all(line.as_bytes())
            .and_then(|_| self.stdin.flush())
            .map_err(|e| format!("the server stopped reading: {e}"))?;
        loop {
            let mut answer = String::new();
            let n = self
                .stdout
                .read_line(&mut answer)
                .map_err(|e| format!("reading the server: {e}"))?;
            if n == 0 {
                return Err("the server ended without an answer".into());
            }
            // Lines that are no JSON object are what a macro printed.
            if answer.starts_with('{') {
                return serde_json::from_str(&answer)
                    .map_err(|e| format!("an answer that is no JSON: {e}"));
            }
        }
    }

    pub fn list_macros(&mut self, dylib: &Path) -> Result<Value, String> {
        let answer = self.request(json!({"ListMacros": {"dylib_path": dylib}}))?;
        Ok(answer["ListMacros"].clone())
    }

    /// Expands `#[name(attributes)] item`; `global` holds the def, call and mixed site spans.
    pub fn expand(
        &mut self,
        dylib: &Path,
        name: &str,
        item: Value,
        attributes: Value,
        global: [u32; 3],
        span_table: &[u32],
    ) -> Result<Expansion, String> {
        let answer = self.request(json!({"ExpandMacro": {
            "lib": dylib,
            "env": [],
            "current_dir": std::env::temp_dir(),
            "macro_name": name,
            "macro_body": item,
            "attributes": attributes,
            "has_global_spans": {"def_site": global[0], "call_site": global[1], "mixed_site": global[2]},
            "span_data_table": span_table,
        }}))?;
        let (key, body) =
            answer.as_object().and_then(|o| o.iter().next()).ok_or("an empty answer")?;
        let result = match &body["Ok"] {
            Value::Null => return Err(format!("the server answered {key} with {}", body)),
            ok => ok,
        };
        // `ExpandMacroExtended` carries its own span table beside the tree.
        if result.get("tree").is_some() {
            let table =
                result["span_data_table"].as_array().ok_or("no span table in the answer")?;
            let span_table = table.iter().map(|v| v.as_u64().unwrap_or(u64::MAX) as u32).collect();
            Ok(Expansion { tree: result["tree"].clone(), span_table })
        } else {
            Ok(Expansion { tree: result.clone(), span_table: Vec::new() })
        }
    }
}

impl Drop for Server {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}
