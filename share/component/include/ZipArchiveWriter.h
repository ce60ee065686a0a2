/* A zip archive open for writing, entries stored with deflate. */
#ifndef VYRA_SHARE_ZIP_ARCHIVE_WRITER_H
#define VYRA_SHARE_ZIP_ARCHIVE_WRITER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

#include "libvyra_share_component_export.h"

class VYRA_SHARE_COMPONENT_API ZipArchiveWriter {
public:
    /* Creates the archive, or empties it when it exists. */
    explicit ZipArchiveWriter(const QString &archive);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter &) = delete;
    ZipArchiveWriter &operator=(const ZipArchiveWriter &) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    /* Adds one file entry; false when it could not be written. The entry is dated modified (in
     * local time, as zip dates are), or now when that is not valid. */
    bool addFile(const QString &name, const QByteArray &data, const QDateTime &modified = QDateTime());
    /* Adds one file entry read from an open device in blocks of blockSize bytes, so a file of
     * any size costs one block of memory; false when it could not be read or written. Dated as
     * addFile's. */
    bool addFileStreamed(const QString &name, QIODevice &source, qint64 blockSize = kStreamBlock,
                         const QDateTime &modified = QDateTime());
    static constexpr qint64 kStreamBlock = 1 << 20;
    /* Finishes the archive; false when it could not be completed. Also done by the destructor. */
    bool close();
    /* False once any entry or the close failed. */
    bool ok() const { return ok_; }

private:
    void *handle_ = nullptr;
    bool ok_ = true;
};

#endif
