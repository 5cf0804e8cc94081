// stmt_fragment_semicolon.rs without the attribute: the compiler's own diagnostics, which
// the instrumented functions must give alike (a `$s:stmt` followed by `;` is a statement
// and an empty one, linted as a redundant semicolon).
#![deny(warnings)]

macro_rules! mk {
    ($s:stmt, $t:stmt) => {
        #[cfg_attr(any(), vesk::instrument)]
        fn top() {
            $s;
        }

        #[cfg_attr(any(), vesk::instrument)]
        fn nested(b: bool) {
            if b {
                $t;
            }
        }
    };
}

mk!(drop(String::new()), drop(Vec::<u8>::new()));

fn main() {
    top();
    nested(true);
}
