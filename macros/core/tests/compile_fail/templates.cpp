// Templates that must not compile: each case, chosen with -DCASE_<name>, breaks one rule, and
// the compiler's error names the rule (the name of the case). The rules are the functions of
// quote/template.h's namespace `error`, and CMake makes a test of each: a rule without a case
// here compiles and fails its test. Without a case the file compiles, so a failing case
// fails for its rule alone.
#include "quote/quote.h"

namespace vesk::quote {

host::TokenStream cases(host::Arena& arena, host::TokenStream t,
                        const host::Vec<host::TokenStream>& list) {
  host::TokenBuilder out(arena);
  out.append(quote<"ok $a $($b),*">(arena, host::Span::call_site(), fill<"a">(t), fill<"b">(list)));
#if defined(CASE_template_has_a_placeholder_without_a_fill)
  out.append(quote<"a $b $c">(arena, host::Span::call_site(), fill<"b">(t)));
#elif defined(CASE_template_fill_fills_no_placeholder)
  out.append(quote<"a">(arena, host::Span::call_site(), fill<"b">(t)));
#elif defined(CASE_template_fill_is_given_twice)
  out.append(quote<"a $b">(arena, host::Span::call_site(), fill<"b">(t), fill<"b">(t)));
#elif defined(CASE_template_list_fill_stands_outside_a_repetition)
  out.append(quote<"a $b">(arena, host::Span::call_site(), fill<"b">(list)));
#elif defined(CASE_template_repetition_placeholder_takes_a_list)
  out.append(quote<"$($b)*">(arena, host::Span::call_site(), fill<"b">(t)));
#elif defined(CASE_template_has_an_unclosed_delimiter)
  out.append(quote<"f(a">(arena, host::Span::call_site()));
#elif defined(CASE_template_has_mismatched_delimiters)
  out.append(quote<"f(a]">(arena, host::Span::call_site()));
#elif defined(CASE_template_has_a_character_that_starts_no_token)
  out.append(quote<"a ` b">(arena, host::Span::call_site()));
#elif defined(CASE_template_has_a_dollar_without_a_name)
  out.append(quote<"a $ b">(arena, host::Span::call_site()));
#elif defined(CASE_template_repetition_has_no_star)
  out.append(quote<"$($b),">(arena, host::Span::call_site(), fill<"b">(list)));
#elif defined(CASE_template_nests_too_deeply)
  out.append(quote<"(((((((((((((((((a)))))))))))))))))">(arena, host::Span::call_site()));
#elif defined(CASE_template_has_a_closing_delimiter_without_its_opening)
  out.append(quote<"f(a))">(arena, host::Span::call_site()));
#elif defined(CASE_template_has_an_unterminated_string)
  out.append(quote<"f(\"a)">(arena, host::Span::call_site()));
#elif defined(CASE_template_repetition_nests_in_a_repetition)
  out.append(quote<"$( $( $b ),* ),*">(arena, host::Span::call_site(), fill<"b">(list)));
#elif defined(CASE_template_repetition_has_no_placeholder)
  out.append(quote<"$( a ),*">(arena, host::Span::call_site()));
#elif defined(CASE_template_placeholder_stands_in_and_out_of_a_repetition)
  out.append(quote<"$b $( $b ),*">(arena, host::Span::call_site(), fill<"b">(list)));
#endif
  return out.stream();
}

}  // namespace vesk::quote
