/* The file of device certificates the user trusted: one line per certificate,
 * "<fingerprint> <subject> <issuer>", the fingerprint being the SHA-256 of the certificate's DER
 * as 64 lowercase hex digits. A certificate is trusted again only by that fingerprint; lines
 * without one (as names alone were once recorded) trust nothing. */
#ifndef CORVALINK_CERT_TRUST_FILE_H
#define CORVALINK_CERT_TRUST_FILE_H

#include <QByteArray>
#include <QString>

namespace cert {

/* Longest line read; longer lines trust nothing. Lines read at most. */
constexpr int kTrustLineMax = 4096;
constexpr int kTrustLinesMax = 10000;

/* Whether text is a fingerprint: exactly 64 lowercase hex digits. */
bool IsFingerprint(const QString &text);
/* The fingerprint a line records; empty for a line without one. */
QString TrustLineFingerprint(const QByteArray &line);
/* The line that records a certificate (line breaks inside the names become blanks, so a name can
 * never add a line of its own); ends with "\n". */
QByteArray TrustLine(const QString &fingerprint, const QString &subject, const QString &issuer);

} // namespace cert

#endif
