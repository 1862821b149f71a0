/*
 * Scores a recognised text against a reference by the fewest word substitutions, insertions and
 * deletions between them. Both texts pass through WerWords first, so case and punctuation cost
 * nothing. Adding WordErrors pools errors and words, so a rate over several texts weighs each by
 * its reference length.
 */
#include "tools/testservice/voice/recognizer/word_error_rate.h"

#include <algorithm>
#include <cctype>

namespace nskyz {
namespace testservice {

std::vector<std::string> WerWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : text) {
    // The character functions are undefined for negative values, which a plain char may hold.
    const auto c = static_cast<unsigned char>(ch);
    // Bytes above ASCII stay inside words so that other scripts still count as words.
    if (std::isalnum(c) || c == '\'' || c >= 0x80) {
      word += static_cast<char>(std::tolower(c));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

double WordErrors::Percent() const {
  // With an empty reference each inserted word counts as 100, so two give 200 and no division by
  // zero occurs.
  if (words == 0) return errors == 0 ? 0.0 : 100.0 * static_cast<double>(errors);
  return 100.0 * static_cast<double>(errors) / static_cast<double>(words);
}

WordErrors& WordErrors::operator+=(const WordErrors& other) {
  errors += other.errors;
  words += other.words;
  return *this;
}

WordErrors CountWordErrors(const std::string& reference, const std::string& hypothesis) {
  const std::vector<std::string> ref = WerWords(reference);
  const std::vector<std::string> hyp = WerWords(hypothesis);
  // One row of the edit-distance table at a time.
  std::vector<size_t> row(hyp.size() + 1);
  for (size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= ref.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= hyp.size(); ++j) {
      const size_t substitute = diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitute});
    }
  }
  WordErrors result;
  // "a b c" against "a x c d" gives one substitution and one insertion: 2 errors over 3 words,
  // about 66.7 percent.
  result.errors = row[hyp.size()];
  result.words = ref.size();
  return result;
}

double WordErrorRate(const std::string& reference, const std::string& hypothesis) {
  return CountWordErrors(reference, hypothesis).Percent();
}

}  // namespace testservice
}  // namespace nskyz
