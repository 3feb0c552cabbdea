/*
 * Builds a small two-level certificate chain with OpenSSL and stores it as PEM. A self-signed CA
 * is made first, then its key signs a server certificate for the local host, and three files are
 * written. ensureCertificates reuses a complete set and otherwise hands over to makeCertificates.
 * Failed checks throw, and the smart pointers release the keys and certificates on the way out.
 */
#include "certgen.h"

#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace orvel::tls {

namespace {

using PKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
    }
}

PKeyPtr makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return PKeyPtr(key, EVP_PKEY_free);
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL where computed values come from: "hash" uses the subject's public
    // key, and "keyid" copies the issuer's key identifier. The public key must therefore be set
    // before extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // The certificate stores its own copy, so the extension is freed here; -1 appends it.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509Ptr makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial, bool isCa) {
    X509Ptr cert(X509_new(), X509_free);
    check(cert != nullptr, "x509");
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour back tolerates a client clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orvel demo"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    // Without an issuer the certificate names itself, so its subject must already be filled in.
    X509* iss = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
    addExt(cert.get(), iss, NID_subject_key_identifier, "hash");
    if (isCa) {
        // A path length of 0 lets this CA sign server certificates but no further CAs.
        addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // This needs the issuer's subject key identifier, which the CA received when it was built.
        addExt(cert.get(), iss, NID_authority_key_identifier, "keyid:always");
        addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        addExt(cert.get(), iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        addExt(cert.get(), iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // Signing comes last because the signature covers the fields and extensions set above. The
    // call returns the signature's size, or 0 on failure.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign");
    return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "open output file");
    bool ok = cert ? PEM_write_X509(f, cert) == 1
                   : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed before the check can throw, so a failed write does not leak the handle.
    std::fclose(f);
    check(ok, "write PEM");
    if (key) {
        std::filesystem::permissions(path,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
    }
}

CertFiles pathsIn(const std::string& dir) {
    const std::filesystem::path d(dir);
    return {(d / "ca.pem").string(), (d / "server.pem").string(), (d / "server-key.pem").string()};
}

} // namespace

CertFiles makeCertificates(const std::string& dir) {
    std::filesystem::create_directories(dir);
    const CertFiles files = pathsIn(dir);
    // The CA key is not written to disk and goes away on return, so no later server certificate
    // can be signed by this CA.
    PKeyPtr caKey = makeKey();
    X509Ptr ca = makeCert(caKey.get(), "Orvel demo local CA", nullptr, caKey.get(), 1, true);
    PKeyPtr serverKey = makeKey();
    X509Ptr server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 2, false);
    writePem(files.caCert, ca.get(), nullptr);
    writePem(files.serverCert, server.get(), nullptr);
    writePem(files.serverKey, nullptr, serverKey.get());
    return files;
}

CertFiles ensureCertificates(const std::string& dir) {
    const CertFiles files = pathsIn(dir);
    namespace fs = std::filesystem;
    // One missing file replaces all three, because a new CA would not match the old server
    // certificate.
    if (fs::exists(files.caCert) && fs::exists(files.serverCert) && fs::exists(files.serverKey)) {
        return files;
    }
    return makeCertificates(dir);
}

} // namespace orvel::tls
