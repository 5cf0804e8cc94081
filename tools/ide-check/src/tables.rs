//! The tables of inputs and what each must show.

use std::collections::HashMap;
use std::path::Path;

use crate::compare::{self, Input, Labels, CALL_SITE, DEF_SITE, MIXED_SITE};
use crate::flat;
use crate::rustc::{self, Diagnostic};
use crate::server::{Server, SpanMode};
use crate::tree::{Delimiter, Span, Tree};

/// A case of `cases.rs` (or of `generated_cases`): rustc's answer is the reference.
struct Case {
    name: &'static str,
    /// How many errors the attribute raises.
    attribute_errors: usize,
    /// Errors of the compiler's own about the user's code, which the attribute leaves to it.
    compiler_errors: &'static [&'static str],
}

const fn case(name: &'static str) -> Case {
    Case { name, attribute_errors: 0, compiler_errors: &[] }
}

const fn refused(name: &'static str) -> Case {
    Case { name, attribute_errors: 1, compiler_errors: &[] }
}

const CASES: &[Case] = &[
    case("plain"),
    case("err_ret_level"),
    case("async_fn"),
    Case {
        name: "body_syntax_error",
        attribute_errors: 0,
        compiler_errors: &["expected expression, found `;`"],
    },
    case("expr_fragment"),
    case("method"),
    case("impl_block"),
    case("async_trait_shape"),
    case("crate_path"),
    case("macro_rules"),
    case("unrecognized_arguments"),
    // One case for each kind of error the attribute raises.
    refused("bad_level"),
    refused("bad_skip"),
    refused("const_fn"),
    refused("nesting_limit"),
];

/// Deeper than the attribute's limit on nested delimiters.
const TOO_DEEP: usize = 4100;

fn generated_cases() -> String {
    format!(
        "\n#[rec::input(nesting_limit)]\n#[vesk::instrument]\n#[rec::output(nesting_limit)]\n\
         fn nesting_limit() -> u32 {{\n    {}1{}\n}}\n",
        "(".repeat(TOO_DEEP),
        ")".repeat(TOO_DEEP)
    )
}

/// What an editor sends while the user types, made from a case's recorded input.
struct HalfTyped {
    name: &'static str,
    base: &'static str,
    edit: fn(&mut Vec<Tree>),
}

const HALF_TYPED: &[HalfTyped] = &[
    // `fn plain(a: u32, name: &str) -> u32 { a + }`
    HalfTyped {
        name: "body cut off after an operator",
        base: "plain",
        edit: |item| keep_in_body(item, 2),
    },
    // `{ a + name. }`: where completion asks for the members of `name`.
    HalfTyped {
        name: "body cut off after a `.`",
        base: "plain",
        edit: |item| keep_in_body(item, 4),
    },
    // `{ self.items.push(item; self.items.len() }`: the call's `(` is never closed, so the
    // IDE's token trees turn the body's `{` and the call's `(` into plain punctuation and
    // the body's `}` too, which closes no group.
    HalfTyped { name: "unclosed `(` recovered by the IDE", base: "method", edit: unclosed_call },
    // `fn err_ret_level(a: u32) -> Result<u32, String>` with the body's `}` never typed.
    HalfTyped {
        name: "unclosed body recovered by the IDE",
        base: "err_ret_level",
        edit: unclosed_body,
    },
    // `fn plain(a: u32, name: &str) -> { .. }`
    HalfTyped { name: "return type missing after `->`", base: "plain", edit: drop_return_type },
    HalfTyped {
        name: "async fn: return type missing after `->`",
        base: "async_fn",
        edit: drop_return_type,
    },
];

fn body(item: &mut [Tree]) -> &mut Vec<Tree> {
    match item
        .iter_mut()
        .rev()
        .find(|t| matches!(t, Tree::Group { delimiter: Delimiter::Brace, .. }))
    {
        Some(Tree::Group { trees, .. }) => trees,
        _ => panic!("a case without a body"),
    }
}

fn keep_in_body(item: &mut [Tree], n: usize) {
    body(item).truncate(n);
}

/// A group replaced by its opening delimiter as a punct and its trees, as rust-analyzer's
/// token trees give an unclosed group; `closer` adds its closing delimiter as a punct.
fn flatten(trees: &mut Vec<Tree>, at: usize, closer: bool) {
    let Tree::Group { delimiter, open, close, trees: inner } = trees.remove(at) else {
        panic!("no group at {at}")
    };
    let (o, c) = delimiter.chars();
    let mut replacement = vec![Tree::Punct { ch: o, joint: false, span: open }];
    replacement.extend(inner);
    if closer {
        replacement.push(Tree::Punct { ch: c, joint: false, span: close });
    }
    trees.splice(at..at, replacement);
}

fn unclosed_call(item: &mut Vec<Tree>) {
    let inner = body(item);
    let call = inner
        .iter()
        .position(|t| matches!(t, Tree::Group { delimiter: Delimiter::Parenthesis, .. }))
        .expect("a call");
    flatten(inner, call, false);
    let brace = item
        .iter()
        .rposition(|t| matches!(t, Tree::Group { delimiter: Delimiter::Brace, .. }))
        .expect("a body");
    flatten(item, brace, true);
}

fn unclosed_body(item: &mut Vec<Tree>) {
    let brace = item
        .iter()
        .rposition(|t| matches!(t, Tree::Group { delimiter: Delimiter::Brace, .. }))
        .expect("a body");
    flatten(item, brace, false);
}

fn drop_return_type(item: &mut Vec<Tree>) {
    let arrow = item
        .windows(2)
        .position(|w| w[0].is_punct('-') && w[1].is_punct('>'))
        .expect("a return type");
    let brace = item
        .iter()
        .rposition(|t| matches!(t, Tree::Group { delimiter: Delimiter::Brace, .. }))
        .expect("a body");
    item.drain(arrow + 2..brace);
}

/// Runs every table in both span modes: the number of checks passed and failed.
pub fn run_all(root: &Path, server_path: &Path, dir: &Path) -> Result<(usize, usize), String> {
    let _scratch = crate::Scratch(dir);
    let artifacts = rustc::build(root)?;
    let source = std::fs::read_to_string(root.join("tools/ide-check/cases.rs"))
        .map_err(|e| e.to_string())?
        + &generated_cases();
    let answer = rustc::compile(&artifacts, &source, dir)?;
    let (mut passed, mut failed) = (0, 0);
    let mut report = |name: String, result: Result<(), String>| match result {
        Ok(()) => {
            passed += 1;
            println!("ok   {name}");
        }
        Err(problem) => {
            failed += 1;
            println!("FAIL {name}\n{}", indent(&problem));
        }
    };
    for mode in [SpanMode::Id, SpanMode::RustAnalyzer] {
        // One server per mode, as the IDE runs it; the macro's dylib stays loaded across
        // its expansions.
        let mut server = Server::start(server_path, mode)?;
        let listed = server.list_macros(&artifacts.macros)?;
        let macros = serde_json::json!([["instrument", "Attr"], ["skip_instrument", "Attr"]]);
        if listed["Ok"] != macros {
            return Err(format!("the server lists the macros as {listed}"));
        }
        let mut expand = |input: &Input, item: &[Tree]| {
            expand(&mut server, &artifacts.macros, mode, input, item)
        };
        for case in CASES {
            let result = check_case(case, &answer, &mut expand, mode);
            report(format!("[{}] {}", mode.name(), case.name), result);
        }
        for half in HALF_TYPED {
            let result = check_half_typed(half, &answer.recordings, &mut expand, mode);
            report(format!("[{}] half-typed: {}", mode.name(), half.name), result);
        }
    }
    Ok((passed, failed))
}

fn indent(text: &str) -> String {
    text.lines().map(|l| format!("    {l}\n")).collect()
}

fn input_of(recordings: &HashMap<String, Vec<Tree>>, name: &str) -> Result<Input, String> {
    let trees = recordings
        .get(&format!("input-{name}"))
        .ok_or(format!("rustc recorded no input for {name}"))?;
    Input::from_recording(trees)
}

/// The server's answer for `item` with the arguments and call site of `input`, its spans
/// in rustc's terms: user tokens keep theirs, the sites get the contexts of `compare`.
fn expand(
    server: &mut Server,
    dylib: &Path,
    mode: SpanMode,
    input: &Input,
    item: &[Tree],
) -> Result<Vec<Tree>, String> {
    let call = input.call_site;
    let mut spans: Vec<Span> = input.spans.iter().copied().collect();
    spans.sort_by_key(|s| (s.lo, s.hi, s.ctxt));
    let sites =
        [DEF_SITE, CALL_SITE, MIXED_SITE].map(|ctxt| Span { ctxt, lo: call.lo, hi: call.hi });
    spans.extend(sites);
    let number: HashMap<Span, u32> =
        spans.iter().enumerate().map(|(i, s)| (*s, i as u32)).collect();
    let n = input.spans.len() as u32;
    let global = [n, n + 1, n + 2];
    let mut span_number = |s: Span| *number.get(&s).expect("every span of the input is numbered");
    let item_tree = flat::encode(item, &mut span_number, n + 1);
    let args_tree = flat::encode(&input.args, &mut span_number, n + 1);
    let (table, answer): (Vec<u32>, _) = match mode {
        // In `Id` mode a span is the client's number, and the table stays empty.
        SpanMode::Id => (Vec::new(), None),
        // File 0, one anchor for all: ranges are byte offsets in the file.
        SpanMode::RustAnalyzer => {
            (spans.iter().flat_map(|s| [0, ANCHOR, s.lo, s.hi, s.ctxt]).collect(), Some(()))
        }
    };
    let expansion = server.expand(dylib, "instrument", item_tree, args_tree, global, &table)?;
    let out = match answer {
        None => {
            let span_of = |id: u32| {
                spans
                    .get(id as usize)
                    .copied()
                    .ok_or(format!("span {id}, which the client never gave"))
            };
            flat::decode(&expansion.tree, &span_of)?
        }
        Some(()) => {
            let table = expansion.span_table;
            let span_of = |id: u32| -> Result<Span, String> {
                let entry = table
                    .get(id as usize * 5..id as usize * 5 + 5)
                    .ok_or(format!("span {id} is not in the answer's table"))?;
                if entry[0] != 0 || entry[1] != ANCHOR {
                    return Err(format!(
                        "span {id} is in file {} at anchor {}",
                        entry[0], entry[1]
                    ));
                }
                Ok(Span { ctxt: entry[4], lo: entry[2], hi: entry[3] })
            };
            flat::decode(&expansion.tree, &span_of)?
        }
    };
    Ok(out)
}

/// The anchor of every span in `RustAnalyzer` mode: an AST id of kind "module" (the kind
/// sits in the top bits; 0 would be a syntax-fixup anchor, whose tokens the IDE drops).
const ANCHOR: u32 = 7 << 27;

type Expand<'a> = dyn FnMut(&Input, &[Tree]) -> Result<Vec<Tree>, String> + 'a;

fn check_case(
    case: &Case,
    answer: &rustc::Answer,
    expand: &mut Expand,
    mode: SpanMode,
) -> Result<(), String> {
    let input = input_of(&answer.recordings, case.name)?;
    // rustc runs `#[rec::output]` only when the attribute hands back a function.
    let expected = answer.recordings.get(&format!("output-{}", case.name));
    let mut got = expand(&input, &input.item)?;
    let mut problems = Vec::new();
    if mode == SpanMode::RustAnalyzer {
        let misplaced = Labels::new(&input).misplaced(&got);
        if !misplaced.is_empty() {
            problems.push(format!(
                "{} spans of the answer point at the user's text without being a user token's (the call site is {}..{}): {}",
                misplaced.len(),
                input.call_site.lo,
                input.call_site.hi,
                misplaced.iter().take(8).cloned().collect::<Vec<_>>().join(", ")
            ));
        }
    }
    if compare::take_recorder(&mut got) != expected.is_some() {
        problems.push("the answer has the attribute that follows `#[vesk::instrument]` where rustc's has not, or not where it has".into());
    }
    let errors = compare::errors(&got, input.call_site);
    compare::take_errors(&mut got, input.call_site, &mut Vec::new());
    let mut labels = Labels::new(&input);
    let (mut want, mut have) = (Vec::new(), Vec::new());
    labels.lines(expected.map_or(&[][..], |e| &e[..]), &mut want);
    let mut labels = Labels::new(&input);
    labels.lines(&got, &mut have);
    dump(case.name, mode, &want, &have);
    if let Some(diff) = compare::diff(&want, &have) {
        problems.push(format!("the function differs from rustc's: {diff}"));
    }
    if let Err(problem) = check_errors(case, &input, &errors, &answer.errors) {
        problems.push(problem);
    }
    if problems.is_empty() {
        Ok(())
    } else {
        Err(problems.join("\n"))
    }
}

/// The attribute's errors in the server's answer against rustc's errors in the case's part
/// of the file: the same messages at the same ranges.
fn check_errors(
    case: &Case,
    input: &Input,
    errors: &[compare::Error],
    rustc_errors: &[Diagnostic],
) -> Result<(), String> {
    let (lo, hi) = input.region();
    let mut theirs: Vec<&Diagnostic> =
        rustc_errors.iter().filter(|d| d.lo >= lo && d.lo < hi).collect();
    theirs.retain(|d| !case.compiler_errors.contains(&d.message.as_str()));
    let native = rustc_errors
        .iter()
        .filter(|d| d.lo >= lo && d.lo < hi && case.compiler_errors.contains(&d.message.as_str()));
    if native.count() != case.compiler_errors.len() {
        return Err(format!("rustc did not report its own errors {:?}", case.compiler_errors));
    }
    if errors.len() != case.attribute_errors || theirs.len() != case.attribute_errors {
        return Err(format!(
            "expected {} errors of the attribute; the server's answer raises {errors:?}, rustc reports {theirs:?}",
            case.attribute_errors
        ));
    }
    for error in errors {
        let matching = theirs.iter().find(|d| d.message == error.message);
        match matching {
            None => {
                return Err(format!(
                    "the server's error {:?} is not among rustc's {theirs:?}",
                    error.message
                ))
            }
            Some(d) if (d.lo, d.hi) != (error.lo, error.hi) => {
                return Err(format!(
                    "the error {:?} shows at {}..{} in the IDE, at {}..{} in rustc",
                    error.message, error.lo, error.hi, d.lo, d.hi
                ))
            }
            Some(_) => {}
        }
    }
    Ok(())
}

/// The function must come back with every token of its body, spans unchanged and in order,
/// with no internal error, and in `RustAnalyzer` mode with nothing made on the user's text.
fn check_half_typed(
    half: &HalfTyped,
    recordings: &HashMap<String, Vec<Tree>>,
    expand: &mut Expand,
    mode: SpanMode,
) -> Result<(), String> {
    let input = input_of(recordings, half.base)?;
    // The body's trees, without its braces: a group the macro builds anew keeps one span for
    // both delimiters (see `compare::Input::group_spans`).
    let body_range = match input
        .item
        .iter()
        .rev()
        .find(|t| matches!(t, Tree::Group { delimiter: Delimiter::Brace, .. }))
    {
        Some(Tree::Group { open, close, .. }) => (open.hi, close.lo),
        _ => return Err("the base case has no body".into()),
    };
    let mut item = input.item.clone();
    (half.edit)(&mut item);
    let got = expand(&input, &item)?;
    let mut lines = Vec::new();
    Labels::new(&input).lines(&got, &mut lines);
    dump(
        &format!("half-typed-{}", half.name.replace([' ', '`', '(', '>'], "_")),
        mode,
        &[],
        &lines,
    );
    let mut problems = Vec::new();
    if mode == SpanMode::RustAnalyzer {
        let misplaced = Labels::new(&input).misplaced(&got);
        if !misplaced.is_empty() {
            problems.push(format!("spans made on the user's text: {}", misplaced.join(", ")));
        }
    }
    let mut rest = got.clone();
    compare::take_errors(&mut rest, input.call_site, &mut Vec::new());
    for error in compare::errors(&got, input.call_site) {
        if error.message.starts_with("internal error") {
            problems.push(format!("the attribute failed: {}", error.message));
        }
    }
    let leaves = |trees: &[Tree]| {
        let mut out = Vec::new();
        leaves(trees, &mut out);
        out
    };
    let in_body = |t: &(String, Span)| {
        t.1.ctxt == input.call_site.ctxt && t.1.lo >= body_range.0 && t.1.hi <= body_range.1
    };
    let wanted: Vec<(String, Span)> = leaves(&item).into_iter().filter(in_body).collect();
    let mut have = leaves(&rest).into_iter().filter(in_body);
    let missing: Vec<&(String, Span)> = wanted.iter().filter(|w| !have.any(|h| &h == *w)).collect();
    if !missing.is_empty() {
        problems.push(format!(
            "the body's tokens {missing:?} are missing from the answer, or out of order"
        ));
    }
    let name = input.item.windows(2).find_map(|w| match (&w[0], &w[1]) {
        (a, Tree::Ident { name, span, .. }) if a.is_ident("fn") => Some((name.clone(), *span)),
        _ => None,
    });
    let has_fn =
        name.is_some_and(|name| leaves(&rest).windows(2).any(|w| w[0].0 == "fn" && w[1] == name));
    if !has_fn {
        problems.push("the answer holds no `fn` with the function's name".into());
    }
    if problems.is_empty() {
        Ok(())
    } else {
        Err(problems.join("\n"))
    }
}

/// Every token in pre-order as its text and span; a delimiter as its character.
fn leaves(trees: &[Tree], out: &mut Vec<(String, Span)>) {
    for tree in trees {
        match tree {
            Tree::Ident { name, span, .. } => out.push((name.clone(), *span)),
            Tree::Punct { ch, span, .. } => out.push((ch.to_string(), *span)),
            Tree::Literal { text, span } => out.push((text.clone(), *span)),
            Tree::Group { delimiter, open, close, trees } => {
                let (o, c) = delimiter.chars();
                out.push((o.to_string(), *open));
                leaves(trees, out);
                out.push((c.to_string(), *close));
            }
        }
    }
}

/// With `VESK_IDE_DUMP=DIR`, writes both answers of every case as lines into DIR.
fn dump(name: &str, mode: SpanMode, rustc: &[String], server: &[String]) {
    if let Some(dir) = std::env::var_os("VESK_IDE_DUMP") {
        let dir = Path::new(&dir);
        let _ = std::fs::create_dir_all(dir);
        let _ = std::fs::write(dir.join(format!("{name}.rustc")), rustc.join("\n"));
        let _ = std::fs::write(dir.join(format!("{name}.{}", mode.name())), server.join("\n"));
    }
}
