//! The numbers of the core's buffer format, named as in the `wire` block of
//! `core/src/host/codec.h` (in `vesk-macros`), which describes the layout. The C++ name
//! `kInputGroupBytes` is `INPUT_GROUP_BYTES` here, the enumerator `Tag::Group` is
//! `tag::GROUP`; a test of `vesk-macros` (`tests/wire_mirror.rs`), whose package holds the
//! header, reads it and fails when the two disagree.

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
        /// Every constant above, by its name here, with its value, for the test that
        /// compares them with the header.
        #[doc(hidden)]
        pub const ALL: &[(&str, u64)] = &[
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
