/*
 * Unpacks a tar archive, gzipped or plain, in two passes over an image held whole in memory.
 * TarExtractAll inflates the file into that image and hands it to TarExtractImage, which has Scan
 * walk every header before the first byte is written. Scan turns the headers into a list of
 * entries that point into the image by offset, so the image must outlive the list. One refused or
 * malformed entry therefore leaves the target untouched.
 */
#include "tar_extract.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <string>
#include <vector>

namespace vyra {
namespace client {

namespace {

// Headers take one block each, and entry data is padded to a multiple of it.
constexpr int kBlock = 512;

struct TarEntry {
    std::string name;
    bool folder = false;
    qint64 offset = 0; // of the data in the image
    qint64 size = 0;
};

// An octal number field, NUL- or space-terminated; false for anything else (base-256 included).
bool Octal(const char *field, int len, qint64 &value)
{
    // Leading spaces are skipped, then at least one digit is required: "0000644" and a NUL gives
    // 420, a field of only spaces or NULs gives false.
    value = 0;
    int i = 0;
    while (i < len && field[i] == ' ') {
        ++i;
    }
    bool digits = false;
    for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Tested before the multiplication, so a long run of digits is rejected before value can
        // overflow.
        if (value > (kArchiveMaxBytes << 3)) {
            return false;
        }
        value = value * 8 + (field[i] - '0');
        digits = true;
    }
    for (; i < len; ++i) {
        if (field[i] != ' ' && field[i] != '\0') {
            return false;
        }
    }
    return digits;
}

// A field filled to its last byte has no terminator, so len bounds the search: a name of exactly
// 100 characters comes back whole.
std::string Text(const char *field, int len)
{
    int n = 0;
    while (n < len && field[n] != '\0') {
        ++n;
    }
    return std::string(field, static_cast<size_t>(n));
}

bool ChecksumOk(const unsigned char *h)
{
    qint64 stored = 0;
    if (!Octal(reinterpret_cast<const char *>(h) + 148, 8, stored)) {
        return false;
    }
    qint64 sum = 0;
    for (int i = 0; i < kBlock; ++i) {
        // The checksum field itself counts as eight spaces (8 * 32 = 256), since the sum was taken
        // before it was filled in. Bytes are added unsigned.
        sum += (i >= 148 && i < 156) ? ' ' : h[i];
    }
    return sum == stored;
}

bool AllZero(const unsigned char *h)
{
    for (int i = 0; i < kBlock; ++i) {
        if (h[i] != 0) {
            return false;
        }
    }
    return true;
}

// What an extended header says of the entry that follows it.
struct PaxOverrides {
    bool hasPath = false;
    std::string path;
    bool hasSize = false;
    qint64 size = 0;
    // Only the presence of a link target is kept; it is enough for Scan to refuse the entry.
    bool hasLink = false;
};

// A decimal number that is the whole text; false for anything else or past the archive limit.
bool Decimal(const std::string &text, qint64 &value)
{
    value = 0;
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9' || value > kArchiveMaxBytes) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= kArchiveMaxBytes;
}

// The records "<length> <key>=<value>\n" of an extended header's data; false when any record is
// malformed (its length must cover exactly the record, newline included).
bool ParsePax(const char *data, qint64 size, PaxOverrides &out)
{
    // For "12 path=a/b\n" the length 12 counts its own digits, the space and the newline; j stops
    // at 2 and the record taken is the 8 characters "path=a/b".
    qint64 i = 0;
    while (i < size) {
        qint64 length = 0;
        qint64 j = i;
        while (j < size && data[j] >= '0' && data[j] <= '9') {
            length = length * 10 + (data[j] - '0');
            // Checked at every digit, which keeps length small enough never to overflow.
            if (length > size) {
                return false;
            }
            ++j;
        }
        // The length must reach past the space, or the subtraction for the record below would go
        // negative; it must also end inside the data before its last byte is read.
        if (j == i || j >= size || data[j] != ' ' || length <= j - i + 1 || length > size - i ||
            data[i + length - 1] != '\n') {
            return false;
        }
        const std::string record(data + j + 1, static_cast<size_t>(i + length - 1 - (j + 1)));
        const size_t eq = record.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        const std::string key = record.substr(0, eq);
        const std::string value = record.substr(eq + 1);
        if (key == "path") {
            out.hasPath = true;
            out.path = value;
        } else if (key == "size") {
            if (!Decimal(value, out.size)) {
                return false;
            }
            out.hasSize = true;
        } else if (key == "linkpath") {
            // Other keys are skipped without error. When a key is repeated, the last record wins.
            out.hasLink = true;
        }
        i += length;
    }
    return true;
}

// Fills entries in archive order and returns Ok only on reaching a block of zeros. The caller must
// not use entries after any other result, since they may hold the part read so far.
ZipExtractResult Scan(const QByteArray &image, std::vector<TarEntry> &entries)
{
    const qint64 total = image.size();
    qint64 pos = 0;
    qint64 unpacked = 0;
    PaxOverrides pax;
    while (pos + kBlock <= total) {
        const auto *h = reinterpret_cast<const unsigned char *>(image.constData() + pos);
        // Comes before the checksum test, which a zero block would fail for want of digits.
        if (AllZero(h)) {
            return ZipExtractResult::Ok;
        }
        if (!ChecksumOk(h)) {
            return ZipExtractResult::Failed;
        }
        qint64 size = 0;
        if (!Octal(reinterpret_cast<const char *>(h) + 124, 12, size)) {
            return ZipExtractResult::Failed;
        }
        const char type = static_cast<char>(h[156]);
        const bool extended = type == 'x' || type == 'g';
        // An extended header's own size field measures its records; a pending size override
        // belongs to the file or folder after it.
        if (!extended && pax.hasSize) {
            size = pax.size;
        }
        const qint64 data = pos + kBlock;
        // Rounds up to whole blocks: 0 stays 0, 512 stays 512, 513 becomes 1024.
        const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;
        if (size > total || data + padded > total) {
            return ZipExtractResult::Failed;
        }
        const std::string magic = Text(reinterpret_cast<const char *>(h) + 257, 5);
        std::string name = Text(reinterpret_cast<const char *>(h), 100);
        const std::string prefix = magic == "ustar" ? Text(reinterpret_cast<const char *>(h) + 345, 155) : "";
        if (!prefix.empty()) {
            name = prefix + "/" + name;
        }
        if (extended) {
            PaxOverrides read;
            if (!ParsePax(image.constData() + data, size, read)) {
                qWarning() << "tar extended header malformed";
                return ZipExtractResult::Failed;
            }
            // Global values would apply to every later entry: not taken, so refused.
            if (type == 'g' && (read.hasPath || read.hasSize || read.hasLink)) {
                qWarning() << "tar global header refused";
                return ZipExtractResult::UnsafeEntry;
            }
            // Merged field by field, so several 'x' headers before one entry add up. A 'g' header
            // that gets this far holds none of the three values and is simply passed over.
            if (type == 'x') {
                if (read.hasPath) {
                    pax.hasPath = true;
                    pax.path = read.path;
                }
                if (read.hasSize) {
                    pax.hasSize = true;
                    pax.size = read.size;
                }
                pax.hasLink = pax.hasLink || read.hasLink;
            }
        } else if (type == '0' || type == '\0' || type == '5') {
            // The override replaces prefix and name together, and must be applied before the name
            // check so that the name checked is the one later written.
            if (pax.hasPath) {
                name = pax.path;
            }
            if (pax.hasLink || !ZipEntryNameSafe(name)) {
                qWarning() << "tar entry refused:" << QString::fromUtf8(name.data(), static_cast<int>(name.size()));
                return ZipExtractResult::UnsafeEntry;
            }
            unpacked += size;
            if (unpacked > ArchiveMaxBytes()) {
                return ZipExtractResult::TooLarge;
            }
            TarEntry e;
            e.name = name;
            // A folder may also be marked only by a trailing slash on an ordinary entry's name.
            e.folder = type == '5' || (!name.empty() && name.back() == '/');
            e.offset = data;
            e.size = size;
            entries.push_back(e);
            // Overrides hold for one entry; without the reset the next one would inherit its path
            // and size.
            pax = PaxOverrides();
        } else {
            // Links, devices, fifos and long-name records are not taken.
            qWarning() << "tar entry kind refused:" << type;
            return ZipExtractResult::UnsafeEntry;
        }
        pos = data + padded;
    }
    // The end blocks are missing: a cut archive.
    return ZipExtractResult::Failed;
}

} // namespace

// With an empty target the archive is only checked: the scan's result is returned and nothing is
// written.
ZipExtractResult TarExtractImage(const QByteArray &image, const QString &target)
{
    std::vector<TarEntry> entries;
    const ZipExtractResult scanned = Scan(image, entries);
    if (scanned != ZipExtractResult::Ok || target.isEmpty()) {
        return scanned;
    }
    for (const TarEntry &e : entries) {
        const QString path = ArchiveOutputPath(target, e.name);
        if (e.folder) {
            if (!QDir().mkpath(path)) {
                return ZipExtractResult::Failed;
            }
            continue;
        }
        // An archive may list a file without its folder, or ahead of it, so the parent is created
        // here.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            return ZipExtractResult::Failed;
        }
        // Truncation lets a later entry of the same name replace the earlier one's content.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(image.constData() + e.offset, e.size) != e.size) {
            return ZipExtractResult::Failed;
        }
    }
    return ZipExtractResult::Ok;
}

ZipExtractResult TarExtractAll(const QString &archive, const QString &target)
{
    // zlib reads gzip data and passes plain data through unchanged.
    gzFile gz = gzopen(QFile::encodeName(archive).constData(), "rb");
    if (gz == nullptr) {
        return ZipExtractResult::CannotOpen;
    }
    QByteArray image;
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const int n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            gzclose(gz);
            return ZipExtractResult::Failed;
        }
        if (n == 0) {
            break;
        }
        // Tested before appending, so the inflated image never grows past the limit, however small
        // the compressed file is.
        if (image.size() + n > ArchiveMaxBytes()) {
            gzclose(gz);
            return ZipExtractResult::TooLarge;
        }
        image.append(buf.data(), n);
    }
    gzclose(gz);
    return TarExtractImage(image, target);
}

} // namespace client
} // namespace vyra
