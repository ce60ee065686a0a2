/* The certificates of one CA file. */
#include "CaFile.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace cert {

QList<QByteArray> CaFileCertificates(const QString &path)
{
    QList<QByteArray> ders;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return ders;
    }
    // CA files are small; a bounded read keeps a stray large file from filling memory.
    constexpr qint64 kMaxCaFile = 4 * 1024 * 1024;
    const QByteArray pem = file.read(kMaxCaFile);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    if (!bio) {
        return ders;
    }
    for (;;) {
        std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                          &X509_free);
        if (!cert) {
            break;
        }
        unsigned char *der = nullptr;
        const int len = i2d_X509(cert.get(), &der);
        if (len > 0) {
            ders << QByteArray(reinterpret_cast<const char *>(der), len);
        }
        OPENSSL_free(der);
    }
    ERR_clear_error(); // the end of the data reads as an error
    return ders;
}

} // namespace cert
