// What the device or a user plants for the library's TLS: the device's certificate as the
// control channel checks it after the handshake and as the HTTPS session shows it to the user,
// the CA folder the control channel loads, and the gzip CA bundle a device sends. The first
// byte picks which; the rest is a certificate (DER), the files of a folder, or a bundle file.
//
// A certificate: one flag byte (bit 0: the chain verified, bit 1: verify mode 1, bit 2: a pinned
// leaf), the device's address text up to a NUL (at most 63 bytes), then the DER bytes. Every
// text the user is shown ends within its field.
// A folder: up to eight files of [name length (1)][name][content length (2, big-endian)][content];
// names get ".pem" behind them, '/' and NUL become '_'.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_bundle.h"
#include "ctrl_channel.h"
#include "https_client_object.h"
#include "session_links.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void Terminated(const char *field, size_t size) { Check(std::memchr(field, '\0', size) != nullptr); }

void Certificate(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return;
    }
    const uint8_t flags = data[0];
    ++data;
    --size;
    const size_t addrLength = std::min<size_t>({size, 63u, static_cast<size_t>(std::find(data, data + size, 0) - data)});
    const std::string addr(reinterpret_cast<const char *>(data), addrLength);
    if (addrLength < size) {
        ++data; // the NUL
        --size;
    }
    data += addrLength;
    size -= std::min(size, addrLength);
    const unsigned char *p = data;
    X509 *cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (cert == nullptr) {
        return;
    }
    if ((flags & 4) != 0) {
        uint8_t leaf[32];
        unsigned int length = 0;
        Check(X509_digest(cert, EVP_sha256(), leaf, &length) == 1);
        ProjectionClientSetExpectedCtrlCert(leaf, length);
    } else {
        ProjectionClientClearExpectedCtrlCert();
    }
    (void)ProjectionClientCheckCtrlCert(cert, (flags & 1) != 0 ? X509_V_OK : X509_V_ERR_CERT_UNTRUSTED,
                                        (flags & 2) != 0 ? 1u : 0u, addr.c_str());
    CertfileIssuerInfo info;
    std::memset(&info, 0, sizeof info);
    ProjectionCertFillIssuerInfo(cert, &info);
    Terminated(info.comon_name, sizeof info.comon_name);
    Terminated(info.subject_name, sizeof info.subject_name);
    Terminated(info.hashName, sizeof info.hashName);
    Terminated(info.startTime, sizeof info.startTime);
    Terminated(info.endTime, sizeof info.endTime);
    X509_free(cert);
}

void Folder(const std::string &dir, const uint8_t *data, size_t size)
{
    vyra::test::RemoveTree(dir);
    Check(mkdir(dir.c_str(), 0700) == 0);
    size_t at = 0;
    for (int file = 0; file < 8 && at < size; ++file) {
        // The length byte is taken before what is left is measured: in one
        // expression the order would be open and the name could run one byte
        // past the input.
        const size_t wanted = data[at];
        ++at;
        const size_t nameLength = std::min(wanted, size - at);
        std::string name(reinterpret_cast<const char *>(data + at), nameLength);
        at += nameLength;
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\0', '_');
        if (name == "." || name == "..") {
            name += "_";
        }
        size_t length = 0;
        if (size - at >= 2) {
            length = std::min<size_t>(static_cast<size_t>(data[at]) << 8 | data[at + 1], size - at - 2);
            at += 2;
        }
        // A name the file system refuses (too long) is simply not there.
        (void)vyra::test::WriteBytes(dir + "/" + name + ".pem", data + at, length);
        at += length;
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    Check(ctx != nullptr);
    (void)ProjectionClientLoadCtrlCaFolder(ctx, dir.c_str());
    SSL_CTX_free(ctx);
}

void Bundle(const std::string &root, const uint8_t *data, size_t size)
{
    const std::string archive = root + "/bundle.tgz";
    const std::string caDir = root + "/ca";
    vyra::test::RemoveTree(caDir);
    Check(mkdir(caDir.c_str(), 0700) == 0 && vyra::test::WriteBytes(archive, data, size));
    (void)CaBundleUnpack(archive.c_str(), caDir.c_str(), "20260101000000");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("peer_cert_files_fuzz");
    static const bool quiet = (ProjectionClientLogSeamSetTap(Quiet), true);
    (void)quiet;
    Check(!dir.path().empty());
    if (size < 1) {
        return 0;
    }
    switch (data[0] % 3u) {
    case 0:
        Certificate(data + 1, size - 1);
        break;
    case 1:
        Folder(dir / "folder", data + 1, size - 1);
        break;
    default:
        Bundle(dir.path(), data + 1, size - 1);
        break;
    }
    return 0;
}
