/* The certificates of one CA file, as the client compares the CA files it copies into the
 * system's folder with those already there. */
#ifndef CORVALINK_CERT_CA_FILE_H
#define CORVALINK_CERT_CA_FILE_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace cert {

/* The DER of every certificate of a PEM file in its order; none for a file that is no PEM, is
 * not a regular file, or cannot be read. At most the first 4 MiB are read. */
QList<QByteArray> CaFileCertificates(const QString &path);

} // namespace cert

#endif
