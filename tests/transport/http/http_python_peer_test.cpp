// The HTTP helpers against responses of Python's http.server: a file served whole with a content
// length and the same file served in the chunked coding (chunk sizes, extensions and a trailer chosen
// by Python) must decode to the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/str/strutf8.h"
#include "support/loopback.h"
#include "transport/http/data_writer.h"
#include "transport/http/http_chunker.h"
#include "transport/http/http_info_parser.h"

using nskyz::av::CDataWriter;
using nskyz::av::CHttpChunker;
using nskyz::av::CHttpInfoParser;
namespace xp = nskyz::av::xp;

namespace {

const char* kServer = R"PY(
import functools, http.server, os, random, sys
root = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        if not self.path.startswith("/chunked/"):
            return super().do_GET()
        data = open(os.path.join(root, self.path[len("/chunked/"):]), "rb").read()
        rnd = random.Random(len(data))
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Trailer", "X-Sum")
        self.end_headers()
        i = 0
        while i < len(data):
            n = rnd.choice([1, 7, 255, 4096, 70000])
            piece = data[i:i + n]
            ext = ";note=x" if rnd.random() < 0.3 else ""
            self.wfile.write(b"%X%s\r\n%s\r\n" % (len(piece), ext.encode(), piece))
            i += n
        self.wfile.write(b"0\r\nX-Sum: %d\r\n\r\n" % (sum(data) & 0xffff))
        self.wfile.flush()
handler = functools.partial(Handler, directory=root)
srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)PY";

class PythonHttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kyz_httppeer_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    ASSERT_TRUE(server_.Start({"/usr/bin/python3", "-c", kServer, dir_}));
    std::string line;
    ASSERT_TRUE(server_.ReadLine(line, kyztest::kPeerTimeoutMs));
    port_ = static_cast<uint16_t>(std::stoi(line));
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void WriteFile(const char* name, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // One GET on a fresh connection; the whole response as it arrived.
  std::string Get(const std::string& path) {
    const int fd = kyztest::ConnectLoopback(port_);
    EXPECT_GE(fd, 0);
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    EXPECT_TRUE(kyztest::SendAll(fd, req.data(), req.size()));
    std::vector<uint8_t> in;
    while (kyztest::RecvSome(fd, in, kyztest::kPeerTimeoutMs)) {
    }
    close(fd);
    return std::string(in.begin(), in.end());
  }

  std::string dir_;
  uint16_t port_ = 0;
  kyztest::ChildProcess server_;
};

std::string Decode(const std::string& body, size_t step, std::string* trailer) {
  CDataWriter writer(1);
  writer.SetDest(CDataWriter::kDestMemory);
  CHttpChunker chunker(1);
  unsigned char complete = 0;
  for (size_t off = 0; off < body.size() && !complete; off += step) {
    const size_t n = std::min(step, body.size() - off);
    if (!chunker.CheckBuffer(true, reinterpret_cast<const unsigned char*>(body.data() + off),
                             static_cast<unsigned int>(n), &writer, complete))
      return "<decode error>";
  }
  if (!complete) return "<incomplete>";
  xp::strutf16 t;
  if (trailer && chunker.GetTrailer(t)) *trailer = xp::strutf8(t).c_str();
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  if (!writer.GetBuffer(&p, &len)) return "";
  return std::string(reinterpret_cast<const char*>(p), len);
}

}  // namespace

TEST_F(PythonHttpServer, ChunkedBodyEqualsTheBodyServedWithALength) {
  std::vector<unsigned char> file(300001);
  unsigned int sum = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<unsigned char>((i * 7919) >> 3);
    sum += file[i];
  }
  WriteFile("body.bin", file);
  const std::string expected(file.begin(), file.end());

  const std::string plain = Get("/body.bin");
  unsigned int start = 0, headLen = 0;
  uint64_t contentLength = 0;
  xp::strutf8 boundary;
  ASSERT_EQ(1, CHttpInfoParser::GetHttpHeadInfo(plain.data(), static_cast<unsigned int>(plain.size()), start,
                                                headLen, contentLength, boundary));
  EXPECT_EQ(file.size(), contentLength);
  EXPECT_EQ(expected, plain.substr(headLen));

  const std::string chunked = Get("/chunked/body.bin");
  const size_t headEnd = chunked.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, headEnd);
  xp::strutf8 te;
  ASSERT_EQ(1, CHttpInfoParser::QueryInfo(xp::strutf8(chunked.substr(0, headEnd + 4).c_str()),
                                          "Transfer-Encoding", te));
  EXPECT_STREQ("chunked", te.c_str());
  const std::string body = chunked.substr(headEnd + 4);
  std::string trailer;
  EXPECT_EQ(expected, Decode(body, body.size(), &trailer));
  EXPECT_EQ("X-Sum: " + std::to_string(sum & 0xffff) + "\r\n\r\n", trailer);
  EXPECT_EQ(expected, Decode(body, 1, nullptr));
  EXPECT_EQ(expected, Decode(body, 4093, nullptr));
}
