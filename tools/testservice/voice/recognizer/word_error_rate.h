// word_error_rate.h: the word error rate of a recognised text against its reference: the fewest
// word substitutions, deletions and insertions that turn one into the other, over the reference's
// word count. Words are lower-cased runs of letters, digits and apostrophes; everything else
// separates them.
// Threads: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

std::vector<std::string> WerWords(const std::string& text);

struct WordErrors {
  size_t errors = 0;  // substitutions + deletions + insertions
  size_t words = 0;   // words of the reference
  // In percent; an empty reference gives 0 against an empty hypothesis, else 100 per inserted word.
  double Percent() const;
  WordErrors& operator+=(const WordErrors& other);
};

WordErrors CountWordErrors(const std::string& reference, const std::string& hypothesis);
// CountWordErrors(...).Percent().
double WordErrorRate(const std::string& reference, const std::string& hypothesis);

}  // namespace testservice
}  // namespace nskyz
