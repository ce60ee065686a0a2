// The socket under a TLS connection, as OpenSSL reads and writes it. OpenSSL's own socket BIO
// writes with write(), which raises SIGPIPE on a connection the peer has closed; this one sends
// with MSG_NOSIGNAL, so a peer that went away is only a failed call (EPIPE) and no TLS call
// needs the signal held back around it. Everything else is as OpenSSL's socket BIO does it: a
// read or write that would block asks to be retried, a read of 0 marks the end of the stream
// (OpenSSL tells an end without close_notify from it), and the descriptor is never closed.
#include "https_tls_internal.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include <openssl/bio.h>

namespace {

int FdOf(BIO *b) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b))); }

int NoSignalWrite(BIO *b, const char *data, int length)
{
    errno = 0;
    const int n = static_cast<int>(send(FdOf(b), data, static_cast<size_t>(length), MSG_NOSIGNAL));
    BIO_clear_retry_flags(b);
    if (n <= 0 && BIO_sock_should_retry(n)) {
        BIO_set_retry_write(b);
    }
    return n;
}

int SocketRead(BIO *b, char *out, int length)
{
    if (out == nullptr) {
        return 0;
    }
    errno = 0;
    const int n = static_cast<int>(recv(FdOf(b), out, static_cast<size_t>(length), 0));
    BIO_clear_retry_flags(b);
    if (n <= 0) {
        if (BIO_sock_should_retry(n)) {
            BIO_set_retry_read(b);
        } else if (n == 0) {
            BIO_set_flags(b, BIO_FLAGS_IN_EOF);
        }
    }
    return n;
}

int SocketPuts(BIO *b, const char *text)
{
    size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return NoSignalWrite(b, text, static_cast<int>(n));
}

long SocketCtrl(BIO *b, int command, long, void *ptr)
{
    switch (command) {
    case BIO_C_GET_FD:
        if (ptr != nullptr) {
            *static_cast<int *>(ptr) = FdOf(b);
        }
        return FdOf(b);
    case BIO_CTRL_GET_CLOSE:
        return BIO_NOCLOSE;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(b, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

int SocketCreate(BIO *b)
{
    BIO_set_init(b, 0);
    BIO_set_data(b, nullptr);
    return 1;
}

int SocketDestroy(BIO *b) { return b != nullptr ? 1 : 0; }

BIO_METHOD *MakeMethod()
{
    BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "no-signal socket");
    if (m == nullptr || BIO_meth_set_write(m, NoSignalWrite) != 1 || BIO_meth_set_read(m, SocketRead) != 1 ||
        BIO_meth_set_puts(m, SocketPuts) != 1 || BIO_meth_set_ctrl(m, SocketCtrl) != 1 ||
        BIO_meth_set_create(m, SocketCreate) != 1 || BIO_meth_set_destroy(m, SocketDestroy) != 1) {
        BIO_meth_free(m);
        return nullptr;
    }
    return m;
}

} // namespace

bool HttpsAttachSocket(SSL *ssl, int s)
{
    // Made once and kept for the process: every TLS connection's BIO points at it.
    static BIO_METHOD *const method = MakeMethod();
    if (ssl == nullptr || method == nullptr) {
        return false;
    }
    BIO *bio = BIO_new(method);
    if (bio == nullptr) {
        return false;
    }
    BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(s)));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    return true;
}
