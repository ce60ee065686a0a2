// A small HTTPS server on loopback for the transfer tests: certificates made at test time, one
// connection at a time, each request answered by the test's handler and kept for inspection.
#ifndef HTTPS_TEST_SERVER_H
#define HTTPS_TEST_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptrans_test {

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509 *c) const { X509_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A certificate for key named cn, signed by issuer (self-signed CA when issuer is null).
inline X509Ptr MakeCert(const char *cn, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey)
{
    X509Ptr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), issuer == nullptr ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    X509 *signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    auto addExt = [&](int nid, const char *value) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (issuer == nullptr) {
        addExt(NID_basic_constraints, "critical,CA:TRUE");
        addExt(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(NID_basic_constraints, "CA:FALSE");
        addExt(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

inline bool WritePem(X509 *cert, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = PEM_write_X509(f, cert) == 1;
    return std::fclose(f) == 0 && ok;
}

struct HttpRequestSeen {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string &name) const
    {
        for (const auto &h : headers) {
            if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
                return h.second;
            }
        }
        return std::string();
    }
};

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class HttpsTestServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequestSeen &)>;

    // Makes the test CA and the server certificate for 127.0.0.1, writes the CA into caFile.
    explicit HttpsTestServer(const std::string &caFile, Handler handler) : handler_(std::move(handler))
    {
        caKey_.reset(EVP_EC_gen("P-256"));
        ca_ = MakeCert("Transfer Test CA", caKey_.get(), nullptr, nullptr);
        key_.reset(EVP_EC_gen("P-256"));
        cert_ = MakeCert("127.0.0.1", key_.get(), ca_.get(), caKey_.get());
        ok_ = WritePem(ca_.get(), caFile);
        ctx_ = SSL_CTX_new(TLS_server_method());
        ok_ = ok_ && SSL_CTX_use_certificate(ctx_, cert_.get()) == 1 && SSL_CTX_use_PrivateKey(ctx_, key_.get()) == 1;
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ok_ = ok_ && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
        port_ = ntohs(addr.sin_port);
        if (ok_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }

    ~HttpsTestServer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
        SSL_CTX_free(ctx_);
    }

    bool Ok() const { return ok_; }
    std::string Url(const std::string &path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<HttpRequestSeen> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    // A handler may wait on this (returns when released or the server stops).
    void WaitGate()
    {
        while (!gateOpen_ && !stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void OpenGate() { gateOpen_ = true; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            int conn = accept(fd_, nullptr, nullptr);
            if (conn < 0) {
                continue;
            }
            SSL *ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, conn);
            if (SSL_accept(ssl) == 1) {
                ServeOne(ssl);
            }
            SSL_shutdown(ssl);
            SSL_free(ssl);
            close(conn);
        }
    }

    static bool ReadMore(SSL *ssl, std::string &data)
    {
        char buf[4096];
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        data.append(buf, static_cast<size_t>(n));
        return true;
    }

    void ServeOne(SSL *ssl)
    {
        std::string data;
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadMore(ssl, data)) {
                return;
            }
        }
        HttpRequestSeen req;
        std::string head = data.substr(0, end);
        std::string rest = data.substr(end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        req.method = first.substr(0, first.find(' '));
        req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = line.find_first_not_of(' ', colon + 1);
                req.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
            }
        }
        if (strcasecmp(req.Header("Expect").c_str(), "100-continue") == 0) {
            const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
            SSL_write(ssl, cont, sizeof cont - 1);
        }
        size_t length = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
        while (rest.size() < length && ReadMore(ssl, rest)) {
        }
        req.body = rest.substr(0, length);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(req);
        }
        HttpAnswer answer = handler_(req);
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n";
        for (const auto &h : answer.headers) {
            out += h.first + ": " + h.second + "\r\n";
        }
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += answer.body;
        SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    }

    Handler handler_;
    PkeyPtr caKey_;
    X509Ptr ca_;
    PkeyPtr key_;
    X509Ptr cert_;
    SSL_CTX *ctx_ = nullptr;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gateOpen_{false};
    std::mutex mutex_;
    std::vector<HttpRequestSeen> seen_;
    std::thread thread_;
};

}  // namespace httptrans_test

#endif  // HTTPS_TEST_SERVER_H
