/* The string file: one writing interface over a growable memory buffer or a file. Memory
 * buffers hold authorisation lines, so every buffer given back is wiped whole first. */
#include "vyra_encrypt.h"

#include "strfile_internal.h"

#include "vyra_os_file.h"
#include "vyra_os_mem.h"

#include <openssl/crypto.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Writes text or bytes through one record whose kind selects either a heap buffer or a stdio
// stream. In memory, Printf appends formatted text and enlarges the buffer through Grow, while
// WriteBin only fills the space already there. Buffers the record owns leave through WipeAndFree,
// which wipes, calls the seam held here and then frees. The seam is shared by all records, and
// null means no call.
StrFileReleaseSeam g_releaseSeam = nullptr;

// A memory string file opened over a caller's text has capacity 0: the text stays the caller's.
bool OwnsBuffer(const VyraStrFile *f)
{
    return f->kind == VYRA_STRFILE_MEMORY && f->capacity != 0 && f->target != nullptr;
}

// Wipes the full capacity, not just length, because Flush only resets the count and older text can
// remain beyond it. The target pointer is left dangling, so a caller must replace it or free the
// record straight after.
void WipeAndFree(VyraStrFile *f)
{
    if (OwnsBuffer(f)) {
        OPENSSL_cleanse(f->target, f->capacity);
        if (g_releaseSeam != nullptr) {
            g_releaseSeam(f->target, f->capacity);
        }
        (void)OsMemFree(f->target);
    }
}

VyraStrFile *NewRecord(uint32_t kind)
{
    auto *f = static_cast<VyraStrFile *>(OsMemCalloc(1, sizeof(VyraStrFile)));
    if (f != nullptr) {
        f->kind = kind;
    }
    return f;
}

// Grows the buffer by steps of 256 bytes until `need` bytes fit; the old one is wiped.
bool Grow(VyraStrFile *f, uint64_t need)
{
    // The 64-bit counter keeps the steps from wrapping before the limit test. With capacity 1024
    // and a need of 1031 it stops at 1280; from a borrowed text's 0, a need of 10 gives 256.
    uint64_t cap = f->capacity;
    while (cap < need) {
        cap += VYRA_STRFILE_GROW;
    }
    if (cap > 0x7FFFFFFFu) {
        return false;
    }
    auto *buf = static_cast<char *>(OsMemCalloc(1, static_cast<size_t>(cap)));
    if (buf == nullptr) {
        return false;
    }
    // The copy has to come before the wipe, which would destroy its source. Only length bytes
    // move; the rest of the new buffer is already zero.
    if (f->target != nullptr && f->length != 0) {
        std::memcpy(buf, f->target, f->length);
    }
    WipeAndFree(f);
    f->target = buf;
    f->capacity = static_cast<uint32_t>(cap);
    return true;
}

} // namespace

void StrFileSetReleaseSeam(StrFileReleaseSeam seam)
{
    g_releaseSeam = seam;
}

extern "C" {

VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEOpen(uint32_t capacity)
{
    if (capacity == 0) {
        capacity = 1024;
    }
    VyraStrFile *f = NewRecord(VYRA_STRFILE_MEMORY);
    if (f == nullptr) {
        return nullptr;
    }
    f->target = OsMemCalloc(1, capacity);
    if (f->target == nullptr) {
        (void)OsMemFree(f);
        return nullptr;
    }
    f->capacity = capacity;
    return f;
}

// Capacity stays 0 from the zeroed record, which marks the text as borrowed: Close frees the
// record and leaves the text alone.
VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEOpenEx(char *text, uint32_t flag)
{
    if (text == nullptr || flag == 0) {
        return nullptr;
    }
    VyraStrFile *f = NewRecord(VYRA_STRFILE_MEMORY);
    if (f != nullptr) {
        f->target = text;
        f->length = static_cast<uint32_t>(std::strlen(text));
    }
    return f;
}

VYRA_ENCRYPT_API VyraStrFile *VYRA_STRFILEFOpen(const char *path)
{
    FILE *fp = OsFopen(path, "wb");
    if (fp == nullptr) {
        return nullptr;
    }
    VyraStrFile *f = NewRecord(VYRA_STRFILE_FILE);
    if (f == nullptr) {
        std::fclose(fp);
        return nullptr;
    }
    f->target = fp;
    return f;
}

VYRA_ENCRYPT_API void VYRA_STRFILEClose(VyraStrFile *file)
{
    if (file == nullptr) {
        return;
    }
    if (file->kind == VYRA_STRFILE_FILE) {
        if (file->target != nullptr) {
            std::fclose(static_cast<FILE *>(file->target));
        }
    } else {
        WipeAndFree(file);
    }
    (void)OsMemFree(file);
}

// Discards the contents, unlike Grow. The new buffer is obtained first, so a failed allocation or
// a capacity of 0 returns 0 with the old buffer intact. A null or file record returns 1 with
// nothing done.
VYRA_ENCRYPT_API uint32_t VYRA_STRFILEReSize(VyraStrFile *file, uint32_t capacity)
{
    if (file == nullptr || file->kind != VYRA_STRFILE_MEMORY) {
        return 1;
    }
    void *buf = capacity != 0 ? OsMemCalloc(1, capacity) : nullptr;
    if (buf == nullptr) {
        return 0;
    }
    WipeAndFree(file);
    file->target = buf;
    file->capacity = capacity;
    file->length = 0;
    return 1;
}

VYRA_ENCRYPT_API uint32_t VYRA_STRFILEWriteBin(VyraStrFile *file, const void *data, uint32_t length)
{
    if (file == nullptr || data == nullptr || file->target == nullptr) {
        return 0;
    }
    if (file->kind == VYRA_STRFILE_FILE) {
        if (std::fwrite(data, 1, length, static_cast<FILE *>(file->target)) != length) {
            return 0;
        }
        file->length += length;
        return 1;
    }
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflowing
    // sum. Data may fill the buffer to its last byte, and no terminator is added.
    if (file->length > file->capacity || length > file->capacity - file->length) {
        return 0;
    }
    std::memcpy(static_cast<char *>(file->target) + file->length, data, length);
    file->length += length;
    return 1;
}

VYRA_ENCRYPT_API uint32_t VYRA_STRFILEPrintf(VyraStrFile *file, const char *format, ...)
{
    if (file == nullptr || format == nullptr || file->target == nullptr) {
        return 0;
    }
    va_list ap;
    if (file->kind == VYRA_STRFILE_FILE) {
        va_start(ap, format);
        int n = std::vfprintf(static_cast<FILE *>(file->target), format, ap);
        va_end(ap);
        if (n <= 0) {
            return 0;
        }
        file->length += static_cast<uint32_t>(n);
        return static_cast<uint32_t>(n);
    }
    // A borrowed text (capacity 0) has no room: the first write moves it to a buffer of our own.
    size_t room = file->length < file->capacity ? file->capacity - file->length : 0;
    va_start(ap, format);
    int n = std::vsnprintf(room != 0 ? static_cast<char *>(file->target) + file->length : nullptr, room, format, ap);
    va_end(ap);
    if (n < 0) {
        return 0;
    }
    // A result equal to the room does not fit, since the terminator needs a byte too: 24
    // characters in 24 bytes must grow.
    if (static_cast<size_t>(n) >= room) {
        if (!Grow(file, static_cast<uint64_t>(file->length) + static_cast<uint64_t>(n) + 1u)) {
            // The first attempt may have left a truncated piece after the old text, so the
            // terminator goes back at the old end. With no room, nothing was written.
            if (room != 0) {
                static_cast<char *>(file->target)[file->length] = '\0';
            }
            return 0;
        }
        // The first pass used up the argument list, so it is started again for the second.
        va_start(ap, format);
        n = std::vsnprintf(static_cast<char *>(file->target) + file->length, file->capacity - file->length, format,
                           ap);
        va_end(ap);
        if (n < 0) {
            return 0;
        }
    }
    file->length += static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

VYRA_ENCRYPT_API uint32_t VYRA_STRFILETell(const VyraStrFile *file)
{
    return file != nullptr ? file->length : 0u;
}

VYRA_ENCRYPT_API char *VYRA_STRFILEBuffer(const VyraStrFile *file)
{
    return (file != nullptr && file->kind == VYRA_STRFILE_MEMORY) ? static_cast<char *>(file->target) : nullptr;
}

VYRA_ENCRYPT_API void VYRA_STRFILEFlush(VyraStrFile *file)
{
    if (file == nullptr) {
        return;
    }
    if (file->kind == VYRA_STRFILE_FILE) {
        if (file->target != nullptr) {
            std::fflush(static_cast<FILE *>(file->target));
        }
        return;
    }
    // Only rewinds: the next write starts at offset 0, and the old bytes stay until overwritten or
    // wiped on release.
    file->length = 0;
}

} // extern "C"
