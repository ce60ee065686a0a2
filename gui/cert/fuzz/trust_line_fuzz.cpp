// A trust file line from disk: any bytes give either no fingerprint or exactly 64 lowercase hex
// digits that lead the line; a line written for a certificate reads back its fingerprint and
// stays one line whatever the names hold. The same bytes as a CA file give certificates that
// each read back as one certificate.
#include <QByteArray>
#include <QString>

#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CaFile.h"
#include "TrustFile.h"
#include "vyra_test_temp_dir.h"

namespace {

void CaFile(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("corvalink_trust_line_fuzz");
    const std::string path = dir / "ca.pem";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        abort();
    }
    for (const QByteArray &der : cert::CaFileCertificates(QString::fromStdString(path))) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        X509 *cert = d2i_X509(nullptr, &p, der.size());
        if (cert == nullptr || p != reinterpret_cast<const unsigned char *>(der.constData()) + der.size()) {
            abort();
        }
        X509_free(cert);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString fp = cert::TrustLineFingerprint(line);
    if (!fp.isEmpty() && (!cert::IsFingerprint(fp) || !line.startsWith(fp.toLatin1()))) {
        abort();
    }
    // The same bytes as the names of a recorded certificate.
    const QString known = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    const QString names = QString::fromUtf8(line);
    const QByteArray written = cert::TrustLine(known, names, names);
    if (written.count('\n') != 1 || !written.endsWith('\n') ||
        (written.size() <= cert::kTrustLineMax && cert::TrustLineFingerprint(written) != known)) {
        abort();
    }
    CaFile(data, size);
    return 0;
}
