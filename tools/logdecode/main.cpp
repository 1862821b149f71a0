// kyz_logdecode: prints log files as text, unscrambling their records.
//   kyz_logdecode [-k KEY] [-o OUTPUT] FILE...
// KEY is the 12-character scramble key the files were written with (default: this build's key).
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/log/log_decoder.h"
#include "foundation/log/log_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kyz_logdecode [-k KEY] [-o OUTPUT] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* key = LogWriter::ScrambleKey();
  const char* output = nullptr;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "-k") == 0 && first + 1 < argc) {
      key = argv[++first];
    } else if (std::strcmp(argv[first], "-o") == 0 && first + 1 < argc) {
      output = argv[++first];
    } else {
      return Usage();
    }
  }
  if (first >= argc) return Usage();
  if (std::strlen(key) != static_cast<size_t>(LogWriter::kScrambleKeyBytes)) {
    std::fprintf(stderr, "kyz_logdecode: the key has %d characters\n", LogWriter::kScrambleKeyBytes);
    return 2;
  }
  FILE* out = output ? std::fopen(output, "wb") : stdout;
  if (!out) {
    std::fprintf(stderr, "kyz_logdecode: cannot write %s\n", output);
    return 1;
  }
  int rc = 0;
  for (int i = first; i < argc; ++i) {
    std::string text;
    if (!nskyz::av::util::DecodeLogFile(argv[i], key, &text)) {
      std::fprintf(stderr, "kyz_logdecode: cannot read %s\n", argv[i]);
      rc = 1;
      continue;
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) rc = 1;
  }
  if (output && std::fclose(out) != 0) rc = 1;
  return rc;
}
