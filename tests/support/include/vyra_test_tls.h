// Certificates made at test time and a small TLS server on loopback, with the OpenSSL API
// (programs that use it link OpenSSL).
#ifndef VYRA_TEST_TLS_H
#define VYRA_TEST_TLS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vyra::test {

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509 *c) const { X509_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Whether the linked OpenSSL offers a cipher suite of this name. Builds differ: some leave the
// finite-field DHE suites out altogether, so what a test expects of them holds only where they exist.
inline bool TlsLibraryOffers(const char *name)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_method());
    if (ctx == nullptr) {
        return false;
    }
    SSL_CTX_set_security_level(ctx, 0);
    bool offered = false;
    if (SSL_CTX_set_cipher_list(ctx, name) == 1) {
        STACK_OF(SSL_CIPHER) *sk = SSL_CTX_get_ciphers(ctx);
        for (int i = 0; i < sk_SSL_CIPHER_num(sk) && !offered; ++i) {
            offered = std::string(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(sk, i))) == name;
        }
    }
    SSL_CTX_free(ctx);
    return offered;
}

// The names of the list that the linked OpenSSL offers, in their order.
inline std::vector<std::string> TlsOfferedOf(const std::vector<std::string> &names)
{
    std::vector<std::string> kept;
    for (const std::string &n : names) {
        if (TlsLibraryOffers(n.c_str())) {
            kept.push_back(n);
        }
    }
    return kept;
}

// A finite-field Diffie-Hellman suite (signed or anonymous), the family some builds leave out.
inline bool TlsFiniteFieldDhSuite(const std::string &name)
{
    return name.rfind("DHE-", 0) == 0 || name.rfind("ADH-", 0) == 0;
}

// A new P-256 key.
inline PkeyPtr MakeEcKey()
{
    return PkeyPtr(EVP_EC_gen("P-256"));
}

// A new RSA key (servers that offer only ECDHE-RSA cipher suites need one).
inline PkeyPtr MakeRsaKey(unsigned bits = 2048)
{
    return PkeyPtr(EVP_RSA_gen(bits));
}

// The SHA-256 fingerprint of a certificate (32 raw bytes; empty on failure).
inline std::string CertSha256(X509 *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), md, &len) != 1) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char *>(md), len);
}

// PEM text of a certificate.
inline std::string CertPem(X509 *cert)
{
    std::string out;
    BIO *bio = BIO_new(BIO_s_mem());
    if (bio != nullptr && PEM_write_bio_X509(bio, cert) == 1) {
        char *data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<size_t>(len));
    }
    BIO_free(bio);
    return out;
}

// What a certificate made by MakeCert says.
struct CertSpec {
    std::string commonName = "localhost";
    std::vector<std::pair<std::string, std::string>> subjectExtra; // {"O", "Corvalink"}, ...
    std::string subjectAltName;  // "DNS:localhost,IP:127.0.0.1"; empty: none
    std::string issuerAltName;   // "email:ca@example.com,DNS:ca.example.com"; empty: none
    bool isCa = false;
    long serial = 1;
    // Validity: from notBefore seconds after now for days; or fixed times when set (ASN1 text
    // "YYYYMMDDHHMMSSZ" or "YYMMDDHHMMSSZ").
    long notBefore = -3600;
    long days = 30;
    std::string notBeforeText;
    std::string notAfterText;
};

// A certificate for key, signed by issuerKey under issuer (self-signed when issuer is null).
inline X509Ptr MakeCert(const CertSpec &spec, EVP_PKEY *key, X509 *issuer = nullptr, EVP_PKEY *issuerKey = nullptr)
{
    X509Ptr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), spec.serial);
    if (!spec.notBeforeText.empty()) {
        ASN1_TIME_set_string_X509(X509_getm_notBefore(cert.get()), spec.notBeforeText.c_str());
    } else {
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.notBefore);
    }
    if (!spec.notAfterText.empty()) {
        ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), spec.notAfterText.c_str());
    } else {
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.days * 86400L);
    }
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    for (const auto &e : spec.subjectExtra) {
        X509_NAME_add_entry_by_txt(name, e.first.c_str(), MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(e.second.c_str()), -1, -1, 0);
    }
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(spec.commonName.c_str()), -1, -1, 0);
    X509 *signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    auto addExt = [&](int nid, const std::string &value) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (ext != nullptr) {
            X509_add_ext(cert.get(), ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    addExt(NID_basic_constraints, spec.isCa ? "critical,CA:TRUE" : "CA:FALSE");
    if (spec.isCa) {
        addExt(NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    if (!spec.subjectAltName.empty()) {
        addExt(NID_subject_alt_name, spec.subjectAltName);
    }
    if (!spec.issuerAltName.empty()) {
        addExt(NID_issuer_alt_name, spec.issuerAltName);
    }
    if (X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return cert;
}

inline bool WriteCertPem(X509 *cert, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = PEM_write_X509(f, cert) == 1;
    return std::fclose(f) == 0 && ok;
}

inline bool WriteKeyPem(EVP_PKEY *key, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

// A CA and a server certificate it signed, all made at once.
struct TestPki {
    PkeyPtr caKey;
    X509Ptr ca;
    PkeyPtr serverKey;
    X509Ptr server;

    // serverSpec's issuer is the CA ("Test CA" unless caName says otherwise).
    static TestPki Make(const CertSpec &serverSpec, const std::string &caName = "Test CA")
    {
        TestPki p;
        p.caKey = MakeEcKey();
        CertSpec caSpec;
        caSpec.commonName = caName;
        caSpec.isCa = true;
        caSpec.days = 365;
        p.ca = MakeCert(caSpec, p.caKey.get());
        p.serverKey = MakeEcKey();
        p.server = MakeCert(serverSpec, p.serverKey.get(), p.ca.get(), p.caKey.get());
        return p;
    }

    // The same with an RSA server key.
    static TestPki MakeRsa(const CertSpec &serverSpec, const std::string &caName = "Test CA")
    {
        TestPki p = Make(serverSpec, caName);
        p.serverKey = MakeRsaKey();
        p.server = MakeCert(serverSpec, p.serverKey.get(), p.ca.get(), p.caKey.get());
        return p;
    }
};

// A TLS server on 127.0.0.1 (port chosen by the system) in a thread of its own. Each accepted
// connection gets a handshake, then, for each request head read (up to a blank line), the
// fixed answer; the connection ends when the peer closes. Modes:
//   kTls     handshakes with the given certificate and versions;
//   kSilent  accepts TCP and never sends a byte.
class TlsTestServer {
public:
    enum class Mode { kTls, kSilent };

    struct Options {
        Mode mode = Mode::kTls;
        int minVersion = TLS1_2_VERSION;
        int maxVersion = TLS1_3_VERSION;
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    };

    TlsTestServer(X509 *cert, EVP_PKEY *key, Options options) : options_(std::move(options))
    {
        if (options_.mode == Mode::kTls) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx_, cert);
            SSL_CTX_use_PrivateKey(ctx_, key);
            SSL_CTX_set_min_proto_version(ctx_, options_.minVersion);
            SSL_CTX_set_max_proto_version(ctx_, options_.maxVersion);
        }
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        listen(listen_, 64);
        socklen_t len = sizeof(a);
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }

    ~TlsTestServer()
    {
        stop_.store(true);
        thread_.join();
        for (std::thread &t : workers_) {
            t.join();
        }
        for (int fd : held_) {
            ::close(fd);
        }
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    TlsTestServer(const TlsTestServer &) = delete;
    TlsTestServer &operator=(const TlsTestServer &) = delete;

    uint16_t port() const { return port_; }
    // Handshakes the server finished.
    int handshakes() const { return handshakes_.load(); }
    // Request heads answered.
    int requests() const { return requests_.load(); }

private:
    bool WaitReadable(int fd)
    {
        while (!stop_.load()) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r > 0) {
                return true;
            }
            if (r < 0) {
                return false;
            }
        }
        return false;
    }

    void Run()
    {
        while (WaitReadable(listen_)) {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            // A worker never blocks for long on a peer that stopped halfway.
            timeval limit{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
            if (options_.mode == Mode::kSilent) {
                held_.push_back(fd);
                continue;
            }
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (WaitReadable(fd) && SSL_accept(ssl) == 1) {
            ++handshakes_;
            std::string head;
            char buf[4096];
            while (WaitReadable(fd)) {
                int n = SSL_read(ssl, buf, sizeof(buf));
                if (n <= 0) {
                    break;
                }
                head.append(buf, static_cast<size_t>(n));
                size_t end;
                while ((end = head.find("\r\n\r\n")) != std::string::npos) {
                    head.erase(0, end + 4);
                    ++requests_;
                    SSL_write(ssl, options_.answer.data(), static_cast<int>(options_.answer.size()));
                }
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }

    Options options_;
    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::vector<int> held_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_TLS_H
