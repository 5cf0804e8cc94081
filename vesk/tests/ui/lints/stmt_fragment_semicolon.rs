// A `$s:stmt` followed by `;` is a statement and an empty one, which the compiler lints as
// a redundant semicolon, at the top of the body and deeper down; with the attribute it does
// the same (stmt_fragment_semicolon_plain.rs is this file without it).
#![deny(warnings)]

macro_rules! mk {
    ($s:stmt, $t:stmt) => {
        #[cfg_attr(all(), vesk::instrument)]
        fn top() {
            $s;
        }

        #[cfg_attr(all(), vesk::instrument)]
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
