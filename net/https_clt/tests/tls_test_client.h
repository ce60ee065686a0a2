// The TLS layer driven as the HTTP client's TCP thread drives it: a non-blocking socket
// registered as a TLS socket, a connect, "TCP up" after writability, then select rounds until
// the handshake is reported done or failed.
#ifndef VYRA_HTTPS_TLS_TEST_CLIENT_H
#define VYRA_HTTPS_TLS_TEST_CLIENT_H

#include "https_tls_internal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <string>

namespace tlstest {

// The layer is initialised once per process and stays so.
inline bool InitLayer()
{
    return VQSP_HTTPS_Init() == HTTPS_OK;
}

// A finalised set; verify mode 1 with the PEM files of caDir when caDir is not empty.
inline HttpsCtlPara *MakeSet(const std::string &caDir, HttpsAppCheckFunc check = nullptr)
{
    HttpsCtlPara *set = nullptr;
    if (VQSP_HTTPS_CreateCtlPara(&set) != HTTPS_OK) {
        return nullptr;
    }
    bool ok = VQSP_HTTPS_SetSslVersion(set, HTTPS_SSL_VERSION_TLS12) == HTTPS_OK;
    if (ok && !caDir.empty()) {
        ok = VQSP_HTTPS_SetTrustCaFileListInDir(set, caDir.c_str()) == HTTPS_OK &&
             VQSP_HTTPS_SetVerifyMode(set, 1) == HTTPS_OK;
    }
    if (ok && check != nullptr) {
        ok = VQSP_HTTPS_SetVerify(set, check) == HTTPS_OK;
    }
    if (!ok || VQSP_HTTPS_FinalCtlPara(set) != HTTPS_OK) {
        (void)VQSP_HTTPS_DestroyCtlPara(set);
        return nullptr;
    }
    return set;
}

enum class Outcome { kDone, kFailed, kUndecided };

class TlsConn {
public:
    // Registers a socket for url with the set and starts the connect to 127.0.0.1:port.
    TlsConn(HttpsCtlPara *set, const std::string &url, uint16_t port, uintptr_t userData = 0,
            const char *serverName = nullptr)
    {
        s_ = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
        fcntl(s_, F_SETFL, fcntl(s_, F_GETFL) | O_NONBLOCK);
        ok_ = SSLSOC_AddSocket(s_) == HTTPS_OK && SSLSOC_SetHnd(s_, set) == HTTPS_OK &&
              SSLSOC_SetUrl(s_, url.c_str()) == HTTPS_OK && SSLSOC_SetUserData(s_, userData) == HTTPS_OK;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        int err = 0;
        connectResult_ = HTTPS_ConnectWithErr(s_, reinterpret_cast<sockaddr *>(&a), sizeof(a), &err, serverName);
    }
    ~TlsConn()
    {
        if (s_ >= 0) {
            (void)HTTPS_Close(s_);
        }
    }
    TlsConn(const TlsConn &) = delete;
    TlsConn &operator=(const TlsConn &) = delete;

    // The socket was registered with its set, URL and user data.
    bool ok() const { return ok_; }
    int socket() const { return s_; }
    int connectResult() const { return connectResult_; }

    int Option(uint32_t option) const
    {
        int32_t v = -1;
        socklen_t len = sizeof(v);
        return HTTPS_GetSockOpt(s_, HTTPS_SOL_TLS, option, &v, &len) == 0 ? v : -1;
    }

    // Waits for the TCP connect and tells the layer that TCP is up.
    bool TcpUp(int rounds = 400)
    {
        for (int i = 0; i < rounds; ++i) {
            KsopFdSet w;
            KSOP_FD_ZERO(&w);
            KSOP_FD_SET(s_, &w);
            timeval tv{0, 10000};
            if (HTTPS_Select(0, nullptr, &w, nullptr, &tv) > 0 && KSOP_FD_ISSET(s_, &w) != 0) {
                int32_t up = 1;
                return HTTPS_SetSockOpt(s_, HTTPS_SOL_TLS, HTTPS_SO_TCP_UP, &up, sizeof(up)) == 0;
            }
        }
        return false;
    }

    // What the layer reports of the handshake now.
    Outcome State() const
    {
        if (Option(HTTPS_SO_HANDSHAKE_FAILED) == 1) {
            return Outcome::kFailed;
        }
        return Option(HTTPS_SO_HANDSHAKE_DONE) == 1 ? Outcome::kDone : Outcome::kUndecided;
    }

    // TCP up, then select rounds until the handshake is decided.
    Outcome Handshake(int rounds = 400)
    {
        if (!TcpUp(rounds)) {
            return Outcome::kUndecided;
        }
        for (int i = 0; i < rounds; ++i) {
            KsopFdSet r;
            KSOP_FD_ZERO(&r);
            KSOP_FD_SET(s_, &r);
            timeval tv{0, 10000};
            (void)HTTPS_Select(0, &r, nullptr, nullptr, &tv);
            Outcome now = State();
            if (now != Outcome::kUndecided) {
                return now;
            }
        }
        return Outcome::kUndecided;
    }

    // Writes the whole text through the layer.
    bool Send(const std::string &text)
    {
        size_t done = 0;
        for (int i = 0; i < 1000 && done < text.size(); ++i) {
            ssize_t n = HTTPS_Write(s_, text.data() + done, text.size() - done, 0);
            if (n < 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return done == text.size();
    }

    // Reads through select rounds until want bytes arrived or the peer closed.
    std::string Receive(size_t want, size_t chunk = 4096)
    {
        std::string got;
        for (int i = 0; i < 1000 && got.size() < want; ++i) {
            KsopFdSet r;
            KSOP_FD_ZERO(&r);
            KSOP_FD_SET(s_, &r);
            timeval tv{0, 10000};
            if (HTTPS_Select(0, &r, nullptr, nullptr, &tv) <= 0 || KSOP_FD_ISSET(s_, &r) == 0) {
                continue;
            }
            std::string buf(chunk, '\0');
            int tlsError = 0;
            ssize_t n = HTTPS_Read(s_, buf.data(), buf.size(), 0, &tlsError);
            if (n > 0) {
                got.append(buf.data(), static_cast<size_t>(n));
            } else if (tlsError != SSL_ERROR_WANT_READ && tlsError != SSL_ERROR_WANT_WRITE) {
                break;
            }
        }
        return got;
    }

private:
    int s_ = -1;
    bool ok_ = false;
    int connectResult_ = 0;
};

}  // namespace tlstest

#endif
