#pragma once
// A self-signed certificate for serving https in tests: an EC P-256 key and
// a certificate (its own authority) valid for the given DNS names and IP
// addresses, written as PEM files. Clients trust it by using the
// certificate file as their CA file.

#include <filesystem>
#include <string>
#include <vector>

namespace tessera::testing {

struct CertificateFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// Writes "<stem>.crt" and "<stem>.key" in `folder`; throws std::runtime_error
// when OpenSSL fails. Names that parse as IP addresses become IP entries.
CertificateFiles WriteSelfSignedCertificate(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                            const std::string& stem = "test-server");

}  // namespace tessera::testing
