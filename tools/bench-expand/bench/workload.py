"""The benchmark's user crate: many realistic functions, written once per attribute.

Ten shapes of function rotate: free functions, methods taking `&self`, `&mut self` and
`self`, generics with a where clause and `impl Trait` arguments, `async fn`s and async
methods, destructured parameters, lifetimes, with bodies of loops, matches, closures and `?`.
Each shape carries the `#[vesk::instrument(...)]` arguments a user would write for it
(`err`, `ret`, `skip`, `fields`, `level`, `name`, `target`), so the generated code varies too.
The peers' attributes ignore arguments and get none.
"""
from string import Template

# Attribute written above every function, by variant; `$args` is the shape's argument list.
ATTRIBUTES = {
    "plain": "",
    "vesk": "#[vesk::instrument$args]",
    "core": "#[vesk_macros::__reparse_in_core]",
    "copy": "#[vesk_macros::__copy_through_core]",
    "identity": "#[identity::identity]",
    "syn2": "#[syn2_roundtrip::roundtrip]",
    "syn3": "#[syn3_roundtrip::roundtrip]",
}

PRELUDE = """\
use std::collections::HashMap;
use std::fmt;

#[derive(Debug, Clone, PartialEq)]
pub struct Config {
    pub name: String,
    pub retries: u32,
    pub scale: f64,
    pub tags: Vec<String>,
}

#[derive(Debug, Clone, Copy, PartialEq)]
pub struct Point {
    pub x: i64,
    pub y: i64,
}

#[derive(Debug)]
pub enum BenchError {
    NotFound(String),
    Invalid { code: u32, reason: String },
}

impl fmt::Display for BenchError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            BenchError::NotFound(what) => write!(f, "not found: {what}"),
            BenchError::Invalid { code, reason } => write!(f, "invalid ({code}): {reason}"),
        }
    }
}

impl std::error::Error for BenchError {}

#[derive(Debug, Default)]
pub struct Store {
    pub items: HashMap<String, u64>,
    pub log: Vec<String>,
    pub limit: usize,
}

#[derive(Debug, Clone, Default)]
pub struct Builder {
    pub parts: Vec<String>,
    pub width: u32,
    pub verbose: bool,
}

pub async fn wait_for(n: u64) -> u64 {
    n
}
"""

# (vesk arguments, function text). `$attr` is the attribute line, `$i` the function's
# number, `$c` a small constant that varies with it.
SHAPES = [
    ("(err)", """
$attr
pub fn checksum_$i(a: u32, label: &str, items: Vec<u64>) -> Result<u64, String> {
    let mut total = u64::from(a) + label.len() as u64;
    for (k, x) in items.iter().enumerate() {
        if k % 2 == 0 {
            total += x * $c;
        } else {
            total = total.wrapping_sub(*x);
        }
    }
    match total {
        0 => Err(format!("empty input for {}", label)),
        n if n > $c * 1000 => Ok(n / 2),
        n => Ok(n),
    }
}
"""),
    ('(level = "debug", skip(config), fields(config.name = %config.name))', """
$attr
pub fn describe_$i(config: &Config, index: usize, verbose: bool) -> Option<String> {
    let tag = config.tags.get(index)?;
    let mut out = String::with_capacity(tag.len() + 16);
    out.push_str(&config.name);
    out.push(':');
    out.push_str(tag);
    if verbose {
        let scaled = config.scale * $c.0;
        out.push_str(&format!(" (retries={}, scale={:.2})", config.retries, scaled));
    }
    Some(out)
}
"""),
    ("(skip(self), err(Debug))", """
impl Store {
    $attr
    pub fn insert_$i(&mut self, key: &str, value: u64) -> Result<u64, BenchError> {
        if key.is_empty() {
            return Err(BenchError::Invalid { code: $c, reason: "empty key".to_string() });
        }
        if self.items.len() >= self.limit {
            return Err(BenchError::NotFound(format!("no room for {key}")));
        }
        let old = self.items.insert(key.to_owned(), value).unwrap_or_default();
        self.log.push(format!("insert {key}={value}"));
        Ok(old + $c)
    }
}
"""),
    ("(skip(key), fields(count = items.len()))", """
$attr
pub fn largest_$i<T, K>(items: &[T], key: impl Fn(&T) -> K, limit: usize) -> Vec<T>
where
    T: Clone + fmt::Debug,
    K: PartialOrd + Copy,
{
    let mut sorted: Vec<T> = items.to_vec();
    sorted.sort_by(|a, b| key(b).partial_cmp(&key(a)).unwrap_or(std::cmp::Ordering::Equal));
    sorted.truncate(limit.min($c));
    sorted
}
"""),
    ("(err, ret)", """
$attr
pub async fn fetch_$i(id: u64, name: String, retries: u32) -> Result<Vec<u8>, BenchError> {
    let mut attempts = 0;
    let mut seed = wait_for(id).await;
    while attempts < retries {
        seed = wait_for(seed.wrapping_mul($c) + 1).await;
        attempts += 1;
    }
    if name.is_empty() {
        return Err(BenchError::NotFound(format!("item {id}")));
    }
    Ok(name.bytes().map(|b| b ^ (seed as u8)).collect())
}
"""),
    ("(skip(weights), ret)", """
$attr
pub fn area_$i(
    (width, height): (u32, u32),
    Point { x, y }: Point,
    weights: impl IntoIterator<Item = u32>,
) -> u64 {
    let base = u64::from(width) * u64::from(height);
    let shift = (x.abs() + y.abs()) as u64 % $c;
    weights.into_iter().fold(base + shift, |acc, w| acc.saturating_add(u64::from(w)))
}
"""),
    ('(level = "trace", ret)', """
impl Builder {
    $attr
    pub fn with_part_$i(mut self, part: &str, width: u32) -> Self {
        if !part.is_empty() {
            self.parts.push(part.to_uppercase());
        }
        self.width = self.width.max(width) + $c;
        self.verbose |= self.parts.len() > $c;
        self
    }
}
"""),
    ("(skip(self), fields(key.len = key.len()))", """
impl Store {
    $attr
    pub async fn lookup_$i(&self, key: &str, fallback: Option<u64>) -> Option<u64> {
        let waited = wait_for($c).await;
        match self.items.get(key) {
            Some(v) => Some(*v + waited),
            None => fallback.map(|f| f * waited),
        }
    }
}
"""),
    ('(name = "tally", target = "bench::words", level = "warn")', """
$attr
pub fn tally_$i(words: &[&str], min_len: usize) -> HashMap<String, usize> {
    let mut counts = HashMap::new();
    for word in words.iter().filter(|w| w.len() >= min_len) {
        *counts.entry(word.to_lowercase()).or_insert(0) += 1;
    }
    counts.retain(|_, n| *n <= $c * 10);
    counts
}
"""),
    ("", """
$attr
pub fn pick_$i<'a>(first: &'a str, second: &'a str, bias: i32) -> &'a str {
    let score = |s: &str| s.chars().filter(|ch| ch.is_alphabetic()).count() as i32;
    if score(first) + bias + $c >= score(second) {
        first
    } else {
        second
    }
}
"""),
]


def crate_source(variant, functions, shapes=None):
    """The crate's `lib.rs` with `functions` functions under the variant's attribute, taking
    the shapes in turn (`shapes`: their indices, all by default)."""
    attribute = Template(ATTRIBUTES[variant])
    chosen = [SHAPES[k] for k in shapes] if shapes else SHAPES
    out = [f"//! Generated benchmark crate: {functions} functions ({variant}).\n", PRELUDE]
    for i in range(functions):
        args, text = chosen[i % len(chosen)]
        attr = attribute.substitute(args=args)
        if not attr:
            text = "\n".join(line for line in text.split("\n") if line.strip() != "$attr")
        out.append(Template(text).substitute(attr=attr, i=i, c=i % 7 + 2))
    return "".join(out)


# The block form beside the function form: the same functions, each an associated function
# of the type it belongs to (free functions become `Store`'s), in impl blocks of BLOCK_SIZE
# functions of one shape. The variants differ in where the attribute with the shape's
# arguments stands: above each function ("each"), or once above each block ("block"), so
# that both expand to the same spans; "plain" has no attribute at all.
BLOCK_SIZE = 50
BLOCK_VARIANTS = ("plain", "each", "block")


def _as_method(text):
    """(self type, the function's lines) of a shape's text, without its `impl T {` wrapper."""
    lines = text.strip("\n").split("\n")
    if lines[0].startswith("impl "):
        owner = lines[0].split()[1]
        body = [line[4:] if line.startswith("    ") else line for line in lines[1:-1]]
        return owner, body
    return "Store", lines


def blocks_source(variant, functions, shapes=None):
    """The crate's `lib.rs` with `functions` associated functions in blocks (see above)."""
    chosen = shapes or list(range(len(SHAPES)))
    by_shape = {}
    for i in range(functions):
        k = chosen[i % len(chosen)]
        args, text = SHAPES[k]
        owner, lines = _as_method(text)
        attr = f"#[vesk::instrument{args}]" if variant == "each" else ""
        fn = Template("\n".join(lines)).substitute(attr=attr, i=i, c=i % 7 + 2)
        if not attr:
            fn = "\n".join(line for line in fn.split("\n") if line.strip())
        by_shape.setdefault(k, (owner, args, []))[2].append(fn)
    out = [f"//! Generated benchmark crate: {functions} functions in blocks ({variant}).\n",
           PRELUDE]
    for owner, args, fns in by_shape.values():
        block_attr = f"#[vesk::instrument{args}]\n" if variant == "block" else ""
        for k in range(0, len(fns), BLOCK_SIZE):
            inner = "\n".join("    " + line for fn in fns[k:k + BLOCK_SIZE]
                              for line in fn.split("\n"))
            out.append(f"\n{block_attr}impl {owner} {{\n{inner}\n}}\n")
    return "".join(out)
