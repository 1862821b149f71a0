/*
 * Runs a Python script that prepares the held-out speech, then loads the 16-bit samples and
 * utterance list for one rate into a cache that lasts for the process. If the script yields no
 * folder, the current test fails and the caller gets an empty corpus.
 */
#include "codecs/support/silk_corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace silk_test {

namespace {

std::string CorpusFolder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  const std::string cmd =
      "/usr/bin/python3 " KYZ_SOURCE_DIR "/src/silk/design/silk_corpus.py --cache " KYZ_BINARY_DIR
      "/silk_corpus --set heldout";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char line[4096] = {};
  if (fgets(line, sizeof(line), p)) folder = line;
  // The exit status is known only here, so a path printed before a failure is dropped; an empty
  // folder is not remembered and the next call reruns the script.
  if (pclose(p) != 0) folder.clear();
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  if (folder.empty()) ADD_FAILURE() << "could not make the corpus: " << cmd << " (scripts/install-deps)";
  return folder;
}

}  // namespace

const Corpus& HeldOut(int rate) {
  static std::map<int, Corpus> cache;
  // Map elements stay in place, so references returned earlier survive adding another rate.
  Corpus& c = cache[rate];
  if (!c.samples.empty()) return c;
  const std::string folder = CorpusFolder();
  if (folder.empty()) return c;
  std::ifstream raw(folder + "/" + std::to_string(rate) + ".raw", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  c.samples.resize(bytes.size() / 2);
  for (size_t i = 0; i < c.samples.size(); ++i) {
    // Low byte first: 0x34 0x12 gives 0x1234. The unsigned casts prevent sign extension into the
    // high byte.
    c.samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  std::ifstream manifest(folder + "/manifest.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream in(line);
    Utterance u;
    if (in >> u.start_ms >> u.duration_ms >> u.voice >> u.language) c.utterances.push_back(u);
  }
  if (c.samples.empty() || c.utterances.empty()) ADD_FAILURE() << "empty corpus in " << folder;
  return c;
}

}  // namespace silk_test
