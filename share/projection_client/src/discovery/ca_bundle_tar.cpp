/*
 * Reading the CA bundle archive and storing its certificates. The archive comes from a device
 * over the network and its files become trust anchors, so every entry is checked before it is
 * kept: base name only, size limit, and PEM content that is nothing but CA certificates.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ca_bundle.h"
#include "projection_client_internal.h"

namespace {

// A type byte of NUL also marks a regular file, as old tar writers left it, so CaTarForEachFile
// accepts both values.
constexpr char kRegular = '0';
// Counts the suffixes after the plain name, so StoreEntry tries 100 names in all, the plain one
// and then _1 to _99.
constexpr unsigned kMaxCollisionSuffix = 99u;

// Gives the space an entry's data takes in the archive, since tar pads it to whole blocks: 1300
// becomes 1536, while 512 and 0 stay as they are. The size field tops out at 11 octal digits, far
// below where the addition could overflow.
uint64_t RoundUpBlock(uint64_t size)
{
    return (size + (CA_TAR_BLOCK - 1u)) / CA_TAR_BLOCK * CA_TAR_BLOCK;
}

/* Reads exactly n bytes in pieces of at most 8192; false when the archive ends first. */
bool ReadExact(CaTarSource &src, uint64_t n, std::string *out)
{
    char piece[CA_TAR_COPY_PIECE];
    while (n > 0u) {
        size_t want = n < sizeof(piece) ? static_cast<size_t>(n) : sizeof(piece);
        // A source may deliver less than asked without being at its end, so only 0 ends the loop
        // early. What was read until then stays in out, so callers must drop it on false.
        size_t got = src.Read(piece, want);
        if (got == 0u) {
            return false;
        }
        if (out != nullptr) {
            out->append(piece, got);
        }
        n -= got;
    }
    return true;
}

// The source can't seek, so skipping means reading the bytes and throwing them away.
bool Skip(CaTarSource &src, uint64_t n)
{
    return ReadExact(src, n, nullptr);
}

/* Reads one header block; false when fewer than 512 bytes are left. */
bool ReadHeader(CaTarSource &src, uint8_t *header)
{
    std::memset(header, 0, CA_TAR_BLOCK);
    std::string block;
    block.reserve(CA_TAR_BLOCK);
    if (!ReadExact(src, CA_TAR_BLOCK, &block)) {
        return false;
    }
    std::memcpy(header, block.data(), CA_TAR_BLOCK);
    return true;
}

// These deleters let unique_ptr free the OpenSSL objects on each way out of CaBundleIsCaPem.
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509 *c) const { X509_free(c); }
};

// Owns the gzip handle from construction on and closes it when destroyed.
class GzSource : public CaTarSource {
public:
    explicit GzSource(gzFile f) : f_(f) {}
    ~GzSource() override
    {
        if (f_ != nullptr) {
            gzclose(f_);
        }
    }
    size_t Read(void *buf, size_t n) override
    {
        // gzread reports errors as -1; turned into 0, a damaged stream looks to the tar reader
        // like an archive that ends early.
        int got = gzread(f_, buf, static_cast<unsigned>(n));
        return got > 0 ? static_cast<size_t>(got) : 0u;
    }

private:
    gzFile f_;
};

/* Opens a new file for writing, never an existing one nor through a link. */
int CreateNew(const std::string &path)
{
    // O_EXCL makes a taken name fail with EEXIST, which StoreEntry uses to move on to the next
    // suffix.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CA_BUNDLE_FILE_MODE);
}

bool WriteAll(int fd, const std::string &data)
{
    size_t off = 0;
    while (off < data.size()) {
        size_t piece = std::min<size_t>(data.size() - off, CA_TAR_COPY_PIECE);
        ssize_t n = write(fd, data.data() + off, piece);
        // A signal that arrives before anything was written is no failure: the same piece is tried
        // again. Short writes are covered by advancing off by what was really written.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

/* Writes one certificate file "<name>_<time>.pem"; a name taken already (two downloads within a
 * second) gets "_<n>" before the extension. */
bool StoreEntry(const char *caDir, const std::string &base, const std::string &timeText, const std::string &data)
{
    // Leaves room for ".pem" and the terminator: base, underscore and time may come to 507
    // characters, which gives a name of 511 in a buffer of 512. A collision suffix or the folder
    // can still overflow, so the snprintf results are checked as well.
    if (base.size() + timeText.size() + 1u >= CA_BUNDLE_NAME_LIMIT) {
        PC_LOGE("File name too long: %s", base.c_str());
        return false;
    }
    for (unsigned n = 0; n <= kMaxCollisionSuffix; ++n) {
        char name[CA_BUNDLE_PATH_LEN];
        int len = n == 0u ? std::snprintf(name, sizeof(name), "%s_%s.pem", base.c_str(), timeText.c_str())
                          : std::snprintf(name, sizeof(name), "%s_%s_%u.pem", base.c_str(), timeText.c_str(), n);
        char path[CA_BUNDLE_PATH_LEN];
        int plen = len > 0 ? std::snprintf(path, sizeof(path), "%s/%s", caDir, name) : -1;
        if (len <= 0 || static_cast<size_t>(len) >= sizeof(name) || plen <= 0 ||
            static_cast<size_t>(plen) >= sizeof(path)) {
            PC_LOGE("File name too long: %s", base.c_str());
            return false;
        }
        int fd = CreateNew(path);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            PC_LOGE("open tgz item file failed:%s", path);
            return false;
        }
        PC_LOGI("open tgz target file:%s!", path);
        bool ok = WriteAll(fd, data);
        // close comes first in the expression so that the descriptor is released even after a
        // failed write. Its own result counts too, because some file systems report a write error
        // only there.
        ok = close(fd) == 0 && ok;
        if (!ok) {
            // A partly written file must not stay behind in the CA folder.
            PC_LOGE("write tgz item file failed:%s", path);
            (void)unlink(path);
        }
        return ok;
    }
    PC_LOGE("no free file name for %s", base.c_str());
    return false;
}

}  // namespace

// Needs a full header block. Digits "00000002424" give 2*512 + 4*64 + 2*8 + 4 = 1300; a field that
// starts with another character gives 0.
uint64_t CaTarParseSize(const uint8_t *header)
{
    uint64_t size = 0;
    for (uint32_t i = 0; i < CA_TAR_SIZE_DIGITS; ++i) {
        uint8_t c = header[CA_TAR_SIZE_OFFSET + i];
        if (c < '0' || c > '7') {
            break;
        }
        size = size * 8u + static_cast<uint64_t>(c - '0');
    }
    return size;
}

uint32_t CaTarForEachFile(CaTarSource &src, const CaTarFileFn &onFile)
{
    uint8_t header[CA_TAR_BLOCK];
    uint32_t headers = 0;
    // A first byte of 0 means an empty name, as in the zero blocks that close a tar archive, so
    // the walk ends there without counting that block.
    while (headers < CA_BUNDLE_HEADERS_MAX && ReadHeader(src, header) && header[0] != 0u) {
        ++headers;
        uint64_t size = CaTarParseSize(header);
        uint8_t type = header[CA_TAR_TYPE_OFFSET];
        if ((type != 0u && type != static_cast<uint8_t>(kRegular)) || size > CA_BUNDLE_ENTRY_MAX) {
            if (type == 0u || type == static_cast<uint8_t>(kRegular)) {
                PC_LOGE("tgz entry of %llu bytes skipped", static_cast<unsigned long long>(size));
            }
            // The data of a skipped entry must still be consumed, or the next read would take file
            // content for a header.
            if (!Skip(src, RoundUpBlock(size))) {
                break;
            }
            continue;
        }
        // A name that fills all 100 bytes has no terminator, hence the bounded length.
        std::string name(reinterpret_cast<const char *>(header), strnlen(reinterpret_cast<const char *>(header),
                                                                          CA_TAR_NAME_LEN));
        std::string data;
        data.reserve(static_cast<size_t>(size));
        if (!ReadExact(src, size, &data)) {
            PC_LOGE("tgz entry cut short: %s", name.c_str());
            break;
        }
        onFile(name, data);
        // The file is handed on before its padding is read, so a last entry with missing padding
        // still counts. For 1300 bytes, 236 are skipped here.
        if (!Skip(src, RoundUpBlock(size) - size)) {
            break;
        }
    }
    if (headers == CA_BUNDLE_HEADERS_MAX) {
        PC_LOGE("tgz holds more than %u entries, the rest is ignored", CA_BUNDLE_HEADERS_MAX);
    }
    return headers;
}

// Works on the whole path first and then on its last part: "certs/root.ca.crt" gives "root.ca",
// while "certs/" and ".pem" are refused because nothing is left. On false, out is empty.
bool CaBundleBaseName(const std::string &entryName, std::string &out)
{
    out.clear();
    if (entryName.empty() || entryName[0] == '/') {
        return false;
    }
    size_t start = 0;
    while (start <= entryName.size()) {
        size_t slash = entryName.find('/', start);
        size_t end = slash == std::string::npos ? entryName.size() : slash;
        // Compares whole path parts, so "a..b" passes while "x/../y" does not.
        if (entryName.compare(start, end - start, "..") == 0) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1u;
    }
    size_t slash = entryName.rfind('/');
    std::string base = slash == std::string::npos ? entryName : entryName.substr(slash + 1u);
    if (base.size() >= CA_BUNDLE_PATH_LEN) {
        PC_LOGE("cpy name failed");
        return false;
    }
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.resize(dot);
    }
    /* A hidden or nameless file would not be read as a trust anchor; control characters have no
     * place in a file name of the CA folder. */
    if (base.empty() || base[0] == '.') {
        return false;
    }
    for (char c : base) {
        if (static_cast<unsigned char>(c) < 0x20u || c == 0x7F || c == '\\') {
            return false;
        }
    }
    out = base;
    return true;
}

bool CaBundleIsCaPem(const std::string &data)
{
    if (data.empty() || data.size() > CA_BUNDLE_ENTRY_MAX) {
        return false;
    }
    // The BIO reads data in place without copying it, so data must outlive it. The size limit
    // above keeps the cast to int in range.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    if (!bio) {
        return false;
    }
    uint32_t certs = 0;
    bool ok = true;
    for (;;) {
        char *name = nullptr;
        char *header = nullptr;
        unsigned char *der = nullptr;
        long len = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &der, &len) != 1) {
            break; /* no further block */
        }
        // A PEM header, such as the one an encrypted block carries, disqualifies the entry just as
        // another block type does.
        if (std::strcmp(name, PEM_STRING_X509) != 0 || header[0] != '\0') {
            ok = false;
        } else {
            // d2i_X509 moves the pointer it is given, so a copy is passed and der stays valid for
            // OPENSSL_free. Afterwards p must stand exactly at the end, which rules out extra
            // bytes behind the certificate.
            const unsigned char *p = der;
            std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, len));
            if (!cert || p != der + len || (X509_get_extension_flags(cert.get()) & EXFLAG_CA) == 0u) {
                ok = false;
            }
            ++certs;
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(der);
        if (!ok) {
            break;
        }
    }
    // Reaching the end of the PEM data leaves an error in this thread's OpenSSL queue, where a
    // later OpenSSL call could mistake it for its own.
    ERR_clear_error();
    return ok && certs > 0u;
}

std::string CaBundleTimeText(time_t now)
{
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) {
        PC_LOGE("localtime failed");
        return std::string();
    }
    char text[32];
    int n = std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Anything but 14 characters, such as a five-digit year, counts as no time; 7 March 2025,
    // 09:05:02 gives "20250307090502".
    return n == static_cast<int>(CA_BUNDLE_TIME_LEN) ? std::string(text) : std::string();
}

// Each entry passes the name check, the content check and the file limit before it is stored. A
// refused entry only ends its own callback, so the walk goes on and one bad file does not cost the
// others.
int CaBundleUnpackFrom(CaTarSource &src, const char *caDir, const std::string &timeText)
{
    uint32_t written = 0;
    uint32_t headers = CaTarForEachFile(src, [&](const std::string &name, const std::string &data) {
        std::string base;
        if (!CaBundleBaseName(name, base)) {
            PC_LOGE("tgz entry name refused: %s", name.c_str());
            return;
        }
        if (!CaBundleIsCaPem(data)) {
            PC_LOGE("tgz entry is not a CA certificate: %s", name.c_str());
            return;
        }
        // Only stored files count towards the limit, so refused entries and failed writes use up
        // none of it.
        if (written >= CA_BUNDLE_FILES_MAX) {
            PC_LOGE("more than %u certificates in the bundle, %s skipped", CA_BUNDLE_FILES_MAX, name.c_str());
            return;
        }
        if (StoreEntry(caDir, base, timeText, data)) {
            ++written;
        }
    });
    if (headers == 0u || written == 0u) {
        PC_LOGE("TGZ is empty: no valid files found.");
        return -1;
    }
    return 0;
}

int CaBundleUnpack(const char *archivePath, const char *caDir, const std::string &timeText)
{
    PC_LOGI("Unpacking %s", archivePath);
    gzFile f = gzopen(archivePath, "rb");
    if (f == nullptr) {
        PC_LOGE("open tgz failed!");
        return -1;
    }
    // The source closes the archive when this function returns, so the caller can remove the file
    // right afterwards.
    GzSource src(f);
    return CaBundleUnpackFrom(src, caDir, timeText);
}
