/*
 * Builds X.509 certificates in memory with OpenSSL: the constructor makes a self-signed P-256
 * root, and Issue signs server certificates with the root's key. Both fill a certificate through
 * the same helpers in a fixed order: fields and issuer name, then extensions, then the signature,
 * since the signature covers what was set before it. The key and root are stored only when the
 * whole root succeeded, so a null m_key tells Issue that it has nothing to sign with. One counter
 * numbers the root and the certificates issued under it.
 */
#include "tools/testservice/app/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace nskyz {
namespace testservice {

namespace {

constexpr long kBackdateSeconds = 3600;
// Counted from now, not from the backdated start, so the whole validity window is 49 hours.
constexpr long kLifetimeSeconds = 2 * 24 * 3600;

std::string PemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied before BIO_free.
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

std::string PemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher and no passphrase the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context is where "hash" finds the subject's public key and "keyid" the issuer's key
  // identifier, so both certificates must have those set by now.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  // X509_add_ext stores a copy, which leaves ext to be freed here; -1 appends it.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `commonName`, not yet signed.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -kBackdateSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert), kLifetimeSeconds);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

TestCa::TestCa(const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return;
  X509* root = NewCertificate(key, name, m_serial++);
  X509_set_issuer_name(root, X509_get_subject_name(root));
  const bool ok = AddExtension(root, root, NID_basic_constraints, "critical,CA:TRUE") &&
                  AddExtension(root, root, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                  AddExtension(root, root, NID_subject_key_identifier, "hash") &&
                  X509_sign(root, key, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(root);
    EVP_PKEY_free(key);
    return;
  }
  m_key = key;
  m_root = root;
  m_rootPem = PemOf(root);
}

TestCa::~TestCa() {
  // Both free functions accept null, as after a failed constructor.
  X509_free(static_cast<X509*>(m_root));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

TestCertificate TestCa::Issue(const std::vector<std::string>& ips, const std::vector<std::string>& dnsNames) {
  TestCertificate out;
  if (!m_key) return out;
  auto* caKey = static_cast<EVP_PKEY*>(m_key);
  auto* root = static_cast<X509*>(m_root);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return out;
  std::string san;
  for (const auto& ip : ips) san += (san.empty() ? "IP:" : ",IP:") + ip;
  for (const auto& dns : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + dns;
  X509* cert =
      NewCertificate(key, dnsNames.empty() ? (ips.empty() ? "server" : ips[0]) : dnsNames[0], m_serial++);
  X509_set_issuer_name(cert, X509_get_subject_name(root));
  const bool ok = AddExtension(cert, root, NID_basic_constraints, "critical,CA:FALSE") &&
                  AddExtension(cert, root, NID_key_usage, "critical,digitalSignature,keyAgreement") &&
                  AddExtension(cert, root, NID_ext_key_usage, "serverAuth") &&
                  AddExtension(cert, root, NID_subject_key_identifier, "hash") &&
                  AddExtension(cert, root, NID_authority_key_identifier, "keyid:always") &&
                  (san.empty() || AddExtension(cert, root, NID_subject_alt_name, san)) &&
                  X509_sign(cert, caKey, EVP_sha256()) > 0;
  if (ok) {
    out.certificatePem = PemOf(cert);
    out.privateKeyPem = PemOf(key);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace testservice
}  // namespace nskyz
