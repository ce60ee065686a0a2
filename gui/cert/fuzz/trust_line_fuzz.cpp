// A trust file line from disk: any bytes give either no fingerprint or exactly 64 lowercase hex
// digits that lead the line; a line written for a certificate reads back its fingerprint and
// stays one line whatever the names hold.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "TrustFile.h"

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
    return 0;
}
