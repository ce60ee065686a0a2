/*
 * Builds trust file lines and reads the fingerprint back from them. TrustLine joins a fingerprint
 * with two names flattened to one line; TrustLineFingerprint cuts out the first field and accepts
 * it by IsFingerprint, so the names play no part in trust.
 */
#include "TrustFile.h"

namespace cert {

bool IsFingerprint(const QString &text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f'))) {
            return false;
        }
    }
    return true;
}

QString TrustLineFingerprint(const QByteArray &line)
{
    if (line.size() > kTrustLineMax) {
        return QString();
    }
    // The fingerprint is the line's first field, followed by a blank or the line's end.
    int end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\n' && line[end] != '\r') {
        ++end;
    }
    // Latin-1 turns each byte into one character, so arbitrary bytes keep their count and fail the
    // digit check.
    const QString first = QString::fromLatin1(line.constData(), end);
    return IsFingerprint(first) ? first : QString();
}

namespace {

QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QByteArray TrustLine(const QString &fingerprint, const QString &subject, const QString &issuer)
{
    return (fingerprint + QLatin1Char(' ') + OneLine(subject) + QLatin1Char(' ') + OneLine(issuer) + QLatin1Char('\n'))
        .toUtf8();
}

} // namespace cert
