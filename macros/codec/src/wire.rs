//! The numbers of the core's buffer format, named as in the `wire` block of
//! `core/src/host/codec.h` (in `vesk-macros`), which describes the layout. The C++ name
//! `kInputGroupBytes` is `INPUT_GROUP_BYTES` here, the enumerator `Tag::Group` is
//! `tag::GROUP`; the test below reads the header and fails when the two disagree.

/// Defines the constants, and for the test the list of them all with their C++ names.
macro_rules! mirror {
    (
        $( $(#[$doc:meta])* const $name:ident: $ty:ty = $value:expr; )*
        $( mod $module:ident { $(#![$mdoc:meta])* $( const $variant:ident = $number:expr; )* } )*
    ) => {
        $( $(#[$doc])* pub const $name: $ty = $value; )*
        $(
            pub mod $module {
                $(#![$mdoc])*
                $( pub const $variant: u8 = $number; )*
            }
        )*
        /// Every constant above, by its name here, with its value.
        #[cfg(test)]
        const ALL: &[(&str, u64)] = &[
            $( (stringify!($name), $value as u64), )*
            $( $( (concat!(stringify!($module), "::", stringify!($variant)), $number as u64), )* )*
        ];
    };
}

mirror! {
    /// The first four bytes of every input buffer, "VSK1".
    const MAGIC: u32 = 0x314b_5356;
    /// Bytes before the first stream: magic, mode, span count.
    const INPUT_HEADER_BYTES: usize = 9;
    /// Bytes of the answer's status and of the u32 after it.
    const OUTPUT_HEADER_BYTES: usize = 5;
    /// After an input group's tag: delimiter, span, open, close, count.
    const INPUT_GROUP_BYTES: usize = 17;
    /// After an output group's tag: delimiter, span, count.
    const OUTPUT_GROUP_BYTES: usize = 9;
    /// After an identifier's tag: span, raw, length.
    const IDENT_BYTES: usize = 9;
    /// After a punctuation character's tag: span, character, spacing.
    const PUNCT_BYTES: usize = 6;
    /// After a literal's tag: span, length.
    const LITERAL_BYTES: usize = 8;
    /// After a reference's or a contents entry's tag: the origin.
    const ORIGIN_BYTES: usize = 4;
    /// After a text entry's tag: the length.
    const TEXT_BYTES: usize = 4;

    mod mode {
        //! What the core is asked to do; all but `INSTRUMENT` serve the project's tests.
        const INSTRUMENT = 0;
        const COPY = 1;
        const INTERNAL_ERROR = 2;
        const MALFORMED_OUTPUT = 3;
        const REPARSE = 4;
        const COPY_AT_CALL_SITE = 5;
    }
    mod status {
        //! The answer's first byte.
        const TOKENS = 0;
        const FAILURE = 1;
    }
    mod tag {
        //! What an input tree or an answer's entry is; input holds the first four only.
        const GROUP = 0;
        const IDENT = 1;
        const PUNCT = 2;
        const LITERAL = 3;
        const REFERENCE = 4;
        const TEXT = 5;
        const CONTENTS = 6;
    }
    mod delimiter {
        //! A group's delimiter byte.
        const PARENTHESIS = 0;
        const BRACE = 1;
        const BRACKET = 2;
        const NONE = 3;
    }
    mod spacing {
        //! A punctuation character's spacing byte.
        const ALONE = 0;
        const JOINT = 1;
    }
}

#[cfg(test)]
mod tests {
    use std::collections::BTreeMap;

    /// `kInputGroupBytes` as `INPUT_GROUP_BYTES`, `Group` as `GROUP`, `Tag` as `tag`.
    fn screaming(camel: &str) -> String {
        let mut out = String::new();
        for (i, c) in camel.char_indices() {
            if c.is_ascii_uppercase() && i > 0 {
                out.push('_');
            }
            out.push(c.to_ascii_uppercase());
        }
        out
    }

    fn number(text: &str) -> u64 {
        let text = text.trim();
        let parsed = match text.strip_prefix("0x") {
            Some(hex) => u64::from_str_radix(hex, 16),
            None => text.parse(),
        };
        parsed.unwrap_or_else(|_| panic!("`{text}` in codec.h's wire block is no plain number"))
    }

    /// The names and values of the `wire` block of codec.h, in this module's spelling.
    fn cpp_names(header: &str) -> BTreeMap<String, u64> {
        let start = header.find("namespace wire {").expect("codec.h has a `namespace wire` block");
        let end =
            header[start..].find("}  // namespace wire").expect("the wire block ends") + start;
        let mut names = BTreeMap::new();
        let mut module: Option<String> = None;
        for line in header[start..end].lines() {
            let code = line.split("//").next().unwrap_or("").trim();
            if let Some(rest) = code.strip_prefix("enum class ") {
                let name = rest.split([' ', ':']).next().unwrap_or("");
                module = Some(screaming(name).to_lowercase());
            } else if code.starts_with('}') {
                module = None;
            } else if let Some(rest) = code.strip_prefix("inline constexpr ") {
                let (declared, value) = rest.split_once('=').expect("a constant with a value");
                let name = declared.split_whitespace().last().expect("a constant's name");
                let name = name.strip_prefix('k').expect("constants are named kName");
                names.insert(screaming(name), number(value.trim_end_matches(';')));
            } else if let Some(module) = &module {
                if let Some((name, value)) = code.trim_end_matches(',').split_once('=') {
                    names.insert(format!("{module}::{}", screaming(name.trim())), number(value));
                }
            }
        }
        names
    }

    #[test]
    fn the_mirror_agrees_with_codec_h() {
        let path = concat!(env!("CARGO_MANIFEST_DIR"), "/../core/src/host/codec.h");
        let header = std::fs::read_to_string(path).unwrap_or_else(|e| panic!("{path}: {e}"));
        let cpp = cpp_names(&header);
        let rust: BTreeMap<String, u64> =
            super::ALL.iter().map(|&(name, value)| (name.to_string(), value)).collect();
        assert!(cpp.len() > 20, "read too few names from codec.h: {cpp:?}");
        let mut problems = Vec::new();
        for (name, value) in &cpp {
            match rust.get(name) {
                None => problems.push(format!("{name} = {value} is in codec.h only")),
                Some(v) if v != value => {
                    problems.push(format!("{name}: {value} in codec.h, {v} here"))
                }
                Some(_) => {}
            }
        }
        for name in rust.keys().filter(|name| !cpp.contains_key(*name)) {
            problems.push(format!("{name} is here only"));
        }
        assert!(problems.is_empty(), "codec.h and wire.rs disagree:\n{}", problems.join("\n"));
    }
}
