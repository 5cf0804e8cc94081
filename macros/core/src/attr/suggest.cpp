#include "attr/suggest.h"

#include <cstddef>

#include "attr/kw.h"

namespace vesk::attr {

namespace {

// The keywords in the order the argument list documents them.
constexpr host::Str kSuggestedKeywords[] = {
    kw::name::text(),   kw::target::text(), kw::level::text(),        kw::parent::text(),
    kw::follows_from::text(), kw::skip::text(),   kw::skip_all::text(), kw::fields::text(),
    kw::err::text(),    kw::ret::text(),    kw::crate::text(),
};

// The longest keyword, with room for two edits: longer words are never near one.
constexpr size_t kLongestNearWord = 12 + 2;

size_t allowed_edits(host::Str keyword) { return keyword.size() <= 4 ? 1 : 2; }

// Edits that turn `a` into `b`: insertions, deletions, substitutions and transpositions of
// neighbours (the optimal string alignment distance). Both are at most kLongestNearWord
// bytes long.
size_t edit_distance(host::Str a, host::Str b) {
  size_t before_last[kLongestNearWord + 1], last[kLongestNearWord + 1],
      row[kLongestNearWord + 1];
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitute = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      size_t best = substitute;
      if (last[j] + 1 < best) best = last[j] + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
          before_last[j - 2] + 1 < best) {
        best = before_last[j - 2] + 1;
      }
      row[j] = best;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
      before_last[j] = last[j];
      last[j] = row[j];
    }
  }
  return last[b.size()];
}

}  // namespace

host::Str near_keyword(host::Str word) {
  if (word.empty() || word.size() > kLongestNearWord) return host::Str();
  host::Str best;
  size_t best_distance = SIZE_MAX;
  for (host::Str keyword : kSuggestedKeywords) {
    const size_t longer = word.size() > keyword.size() ? word.size() : keyword.size();
    const size_t shorter = word.size() < keyword.size() ? word.size() : keyword.size();
    if (longer - shorter > allowed_edits(keyword)) continue;
    const size_t distance = edit_distance(word, keyword);
    if (distance <= allowed_edits(keyword) && distance < best_distance) {
      best = keyword;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace vesk::attr
