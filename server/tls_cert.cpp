#include "tls_cert.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yq {

namespace {

// Wraps a free function as a unique_ptr deleter, so one template serves both EVP_PKEY_free and
// X509_free.
template<auto Fn>
struct Deleter {
    template<typename T>
    void operator()(T *p) const { Fn(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool existingIsUsable(const std::string &certPath, const std::string &keyPath)
{
    FilePtr cf(std::fopen(certPath.c_str(), "rb"));
    FilePtr kf(std::fopen(keyPath.c_str(), "rb"));
    if (!cf || !kf)
        return false;
    X509Ptr cert(PEM_read_X509(cf.get(), nullptr, nullptr, nullptr));
    PkeyPtr key(PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr));
    // X509_check_private_key returns 1 only when the key matches the certificate's public key.
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
        return false;
    // Still valid a day from now.
    time_t inADay = time(nullptr) + 24 * 3600;
    // Positive means notAfter lies after inADay, so a certificate expiring within 24 hours is
    // replaced.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &inADay) > 0;
}

bool addExt(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both cert, so keyid:always takes the key identifier from this same
    // certificate, which is why the subject key identifier is added before it below.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

FilePtr openPrivate(const std::string &path)
{
#ifndef _WIN32
    // Creating with mode 0600 keeps the key unreadable by others from the first byte; fchmod also
    // resets the mode of an existing file, which O_CREAT leaves as it was.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    return FilePtr(::fdopen(fd, "wb"));
#else
    return FilePtr(std::fopen(path.c_str(), "wb"));
#endif
}

} // namespace

bool ensureCertificate(const std::string &dir, std::string &error, bool &generated)
{
    namespace fs = std::filesystem;
    const std::string certPath = (fs::path(dir) / "cert.pem").string();
    const std::string keyPath = (fs::path(dir) / "key.pem").string();
    generated = false;
    if (existingIsUsable(certPath, keyPath))
        return true;

    PkeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr cert(X509_new());
    if (!key || !cert) {
        error = "cannot create key or certificate";
        return false;
    }
    // Value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    unsigned char serialBytes[16];
    RAND_bytes(serialBytes, sizeof serialBytes);
    // Clearing the top bit keeps the 128-bit serial positive as a DER integer.
    serialBytes[0] &= 0x7F;
    BIGNUM *serial = BN_bin2bn(serialBytes, sizeof serialBytes, nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    // Starts an hour back, so a client clock up to an hour behind still sees the certificate as
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("Yanqi reference service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equals subject, as for any self-signed certificate.
    X509_set_issuer_name(cert.get(), name);
    // Self-signed and used as its own trust anchor by the clients.
    if (!addExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
        || !addExt(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        || !addExt(cert.get(), NID_ext_key_usage, "serverAuth")
        || !addExt(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
        || !addExt(cert.get(), NID_subject_key_identifier, "hash")
        || !addExt(cert.get(), NID_authority_key_identifier, "keyid:always")) {
        error = "cannot add certificate extensions";
        return false;
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        error = "cannot sign certificate";
        return false;
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    // Both files are written under .tmp names and renamed afterwards, so a failed write leaves any
    // earlier cert.pem and key.pem in place.
    const std::string keyTmp = keyPath + ".tmp";
    const std::string certTmp = certPath + ".tmp";
    {
        FilePtr kf = openPrivate(keyTmp);
        if (!kf || PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            error = "cannot write " + keyPath;
            return false;
        }
    }
    {
        FilePtr cf(std::fopen(certTmp.c_str(), "wb"));
        if (!cf || PEM_write_X509(cf.get(), cert.get()) != 1) {
            error = "cannot write " + certPath;
            return false;
        }
    }
    // The certificate is renamed only after the key rename worked, and the first error is the one
    // reported.
    fs::rename(keyTmp, keyPath, ec);
    if (!ec)
        fs::rename(certTmp, certPath, ec);
    if (ec) {
        error = "cannot store the certificate: " + ec.message();
        return false;
    }
    generated = true;
    return true;
}

} // namespace yq
