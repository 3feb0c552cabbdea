#pragma once

#include <string>

namespace orvel::tls {

struct CertFiles {
    std::string caCert;     // PEM of the private CA
    std::string serverCert; // PEM of the server certificate, signed by the CA
    std::string serverKey;  // PEM of the server key
};

// Makes a private CA and a server certificate for localhost and 127.0.0.1 in
// `dir`, unless all three files are already there. Throws std::runtime_error.
CertFiles ensureCertificates(const std::string& dir);

// Always makes new ones (a throwaway CA for tests).
CertFiles makeCertificates(const std::string& dir);

} // namespace orvel::tls
