/*
 * Builds a certificate in memory with OpenSSL, signs it with its own fresh key and writes both as
 * PEM files. The names become the subject alternative names, and Check turns a failed step into an
 * exception, while the smart pointers free the OpenSSL objects on every way out. The signature
 * covers the finished contents, so signing comes after the last extension.
 */
#include "testing/self_signed.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tessera::testing {
namespace {

// Turns an OpenSSL free function into a stateless deleter type, so the pointers below stay as
// small as raw ones.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what + " failed");
}

bool IsIp(const std::string& name) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

void AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "adding an extension");
}

}  // namespace

CertificateFiles WriteSelfSignedCertificate(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                            const std::string& stem) {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // The field counts from zero, so 2 means X.509 version 3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago, so that a client whose clock is slightly behind accepts it; it ends
  // 365 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
  Check(X509_set_pubkey(cert.get(), key.get()) == 1, "X509_set_pubkey");
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tessera test server"),
                             -1, -1, 0);
  X509_set_issuer_name(cert.get(), subject);

  std::string altNames;
  for (const auto& name : names) {
    if (!altNames.empty()) altNames += ',';
    // The names localhost and ::1 give "DNS:localhost,IP:::1". Clients match an IP address against
    // IP entries, not DNS ones.
    altNames += (IsIp(name) ? "IP:" : "DNS:") + name;
  }
  Check(!altNames.empty(), "naming the certificate");
  AddExtension(cert.get(), NID_subject_alt_name, altNames);
  // Marked as an authority so that clients can take this same file as their CA.
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  std::filesystem::create_directories(folder);
  CertificateFiles files{folder / (stem + ".crt"), folder / (stem + ".key")};
  BioPtr certOut(BIO_new_file(files.cert.c_str(), "w"));
  Check(certOut && PEM_write_bio_X509(certOut.get(), cert.get()) == 1, "writing the certificate");
  BioPtr keyOut(BIO_new_file(files.key.c_str(), "w"));
  Check(keyOut && PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing the key");
  return files;
}

}  // namespace tessera::testing
