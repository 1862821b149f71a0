// test_ca.h: a certificate authority made at run time for the loopback servers: its own root, and
// server certificates it issues for the names and addresses a test asks for. Nothing is read from or
// kept on disk unless a caller writes the root out.
// Threads: one owner; the PEM texts may be copied to any thread.
#pragma once

#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

class TestCa {
 public:
  // Makes the root (an EC P-256 key, valid from an hour ago for two days); `name` is its common name.
  explicit TestCa(const std::string& name);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  bool IsValid() const { return m_key != nullptr; }
  const std::string& RootPem() const { return m_rootPem; }
  // A server certificate for the IPv4 addresses and DNS names given; empty texts on failure.
  TestCertificate Issue(const std::vector<std::string>& ips, const std::vector<std::string>& dnsNames);

 private:
  void* m_key = nullptr;   // EVP_PKEY
  void* m_root = nullptr;  // X509
  std::string m_rootPem;
  long m_serial = 1;
};

}  // namespace testservice
}  // namespace nskyz
