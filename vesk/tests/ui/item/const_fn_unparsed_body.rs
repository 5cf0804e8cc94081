// A `const fn` whose body the macro does not parse is refused all the same: one error at the
// attribute, and none from the body.
#[vesk::instrument]
const fn with_a_syntax_error() -> u32 {
    let x = ;
    x
}

// A `$s:stmt` fragment: valid, but not read by the macro's parser.
macro_rules! const_with_statement {
    ($s:stmt) => {
        #[vesk::instrument]
        const fn with_a_statement_fragment() -> u32 {
            $s
            1
        }
    };
}

const_with_statement!(let _x = 1);

fn main() {}
