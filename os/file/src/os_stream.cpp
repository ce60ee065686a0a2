// Stream and descriptor wrappers: null arguments are refused, the rest is the C library's.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os_file_internal.h"
#include "vyra_os_file.h"

namespace {

// Thin C-linkage wrappers over stdio streams and file descriptors: null pointers are refused
// before the library sees them, and names go through CheckPath. Otherwise the library's result and
// errno mostly reach the caller unchanged, and no state is kept between calls. Two functions do
// more: OsFtruncate checks free space before a file grows to this size or beyond, and OsIoctl
// checks the argument size encoded in a request against the caller's buffers.
constexpr int64_t kLargeFileSize = int64_t{1} << 31;

} // namespace

extern "C" {

// The mode gets the same UTF-8 check as the path, so a malformed one sets EILSEQ.
FILE *OsFopen(const char *path, const char *mode)
{
    if (mode == nullptr || mode[0] == '\0' || vyra_os_file::CheckPath(path) != 0 ||
        vyra_os_file::CheckPath(mode) != 0) {
        return nullptr;
    }
    return std::fopen(path, mode);
}

// The stream must not be used again after this call, even when closing reports an error.
int OsFclose(FILE *fp)
{
    return fp != nullptr ? std::fclose(fp) : -1;
}

int OsFflush(FILE *fp)
{
    return fp != nullptr ? std::fflush(fp) : -1;
}

// The file has no name to clean up: it disappears when the stream is closed.
FILE *OsTmpFile(void)
{
    return std::tmpfile();
}

// Returns the number of characters written or a negative value. An empty format is refused here,
// while OsVprintf accepts it and returns 0.
int OsFprintf(FILE *fp, const char *format, ...)
{
    if (fp == nullptr || format == nullptr || format[0] == '\0') {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int rc = std::vfprintf(fp, format, ap);
    va_end(ap);
    return rc;
}

int OsVprintf(const char *format, ...)
{
    if (format == nullptr) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int rc = std::vprintf(format, ap);
    va_end(ap);
    return rc;
}

// -1 is also EOF here, so one test covers a null stream, the end of the file and a read error.
int OsFgetc(FILE *fp)
{
    return fp != nullptr ? std::fgetc(fp) : -1;
}

int OsFputc(int c, FILE *fp)
{
    return fp != nullptr ? std::fputc(c, fp) : -1;
}

// Reads at most size - 1 characters and keeps the newline; a line without one was cut short or was
// the last.
char *OsFgets(char *buf, int size, FILE *fp)
{
    if (buf == nullptr || fp == nullptr || size <= 0) {
        return nullptr;
    }
    return std::fgets(buf, size, fp);
}

int OsFputs(const char *text, FILE *fp)
{
    if (text == nullptr || fp == nullptr) {
        return -1;
    }
    return std::fputs(text, fp);
}

// Counts whole items, not bytes: 22 bytes left with size 4 and count 10 give 5. A 0 may mean a
// null argument, the end or an error.
size_t OsFread(void *buf, size_t size, size_t count, FILE *fp)
{
    if (buf == nullptr || fp == nullptr) {
        return 0;
    }
    return std::fread(buf, size, count, fp);
}

size_t OsFwrite(const void *buf, size_t size, size_t count, FILE *fp)
{
    if (buf == nullptr || fp == nullptr) {
        return 0;
    }
    return std::fwrite(buf, size, count, fp);
}

int OsFseek(FILE *fp, long offset, int origin)
{
    return fp != nullptr ? std::fseek(fp, offset, origin) : -1;
}

long OsFtell(FILE *fp)
{
    return fp != nullptr ? std::ftell(fp) : -1;
}

// rewind also clears the stream's error and end-of-file marks, which a plain OsFseek does not do
// for errors.
void OsRewind(FILE *fp)
{
    if (fp != nullptr) {
        std::rewind(fp);
    }
}

int OsFgetpos(FILE *fp, fpos_t *pos)
{
    if (fp == nullptr || pos == nullptr) {
        return -1;
    }
    return std::fgetpos(fp, pos);
}

int OsFsetpos(FILE *fp, const fpos_t *pos)
{
    if (fp == nullptr || pos == nullptr) {
        return -1;
    }
    return std::fsetpos(fp, pos);
}

void OsClearerr(FILE *fp)
{
    if (fp != nullptr) {
        std::clearerr(fp);
    }
}

// A null stream gives -1, which is nonzero: a caller testing only for truth takes it as the end of
// the file, and so ends its read loop.
int OsFeof(FILE *fp)
{
    return fp != nullptr ? std::feof(fp) : -1;
}

int OsFerror(FILE *fp)
{
    return fp != nullptr ? std::ferror(fp) : -1;
}

// The descriptor still belongs to the stream; closing it separately would leave the stream with a
// dead descriptor.
int OsFileno(FILE *fp)
{
    return fp != nullptr ? fileno(fp) : -1;
}

// permissions take effect only when flags ask for a file to be created.
int OsOpen(const char *path, int flags, mode_t permissions)
{
    if (vyra_os_file::CheckPath(path) != 0) {
        return -1;
    }
    return open(path, flags, permissions);
}

// Opens for reading and writing, where creat() gives write-only access; an existing file is
// emptied.
int OsCreat(const char *path, mode_t permissions)
{
    if (vyra_os_file::CheckPath(path) != 0) {
        return -1;
    }
    return open(path, O_RDWR | O_CREAT | O_TRUNC, permissions);
}

// One read only: it may return fewer bytes than asked for, or fail with EINTR, so the caller has
// to loop.
ssize_t OsRead(int fd, void *buf, size_t count)
{
    if (buf == nullptr) {
        return -1;
    }
    return read(fd, buf, count);
}

ssize_t OsWrite(int fd, const void *buf, size_t count)
{
    if (buf == nullptr) {
        return -1;
    }
    return write(fd, buf, count);
}

int OsClose(int fd)
{
    return close(fd) == 0 ? 0 : -1;
}

int OsCloseHandle(int fd)
{
    return OsClose(fd);
}

int64_t OsLSeek(int fd, int64_t offset, int whence)
{
    return static_cast<int64_t>(lseek(fd, static_cast<off_t>(offset), whence));
}

int OsFsync(int fd)
{
    return fsync(fd) == 0 ? 0 : -1;
}

// Sizes below 2 GiB go straight to the system with its errno; larger ones must name a regular file
// and, when growing, fit on the volume.
int OsFtruncate(int fd, int64_t size)
{
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    if (size < kLargeFileSize) {
        return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EBADF;
        return -1;
    }
    if (size > st.st_size) {
        // Growing: the volume must hold the whole growth, as a file is expected to be
        // writable up to its new end.
        struct statvfs v;
        if (fstatvfs(fd, &v) != 0) {
            errno = EINVAL;
            return -1;
        }
        // Widened before multiplying, so the byte count is not limited to a narrower type.
        auto available = static_cast<unsigned long long>(v.f_bavail) * v.f_frsize;
        // Only the growth counts: going from 1 GiB to 3 GiB needs 2 GiB available.
        if (available < static_cast<unsigned long long>(size - st.st_size)) {
            errno = EFBIG;
            return -1;
        }
    }
    // For large sizes any system failure is reported as EINVAL, replacing the original errno.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int OsIoctl(int fd, unsigned long code, const void *in, uint32_t inLen, void *out, uint32_t outLen,
            uint32_t *returned)
{
    // Requests that carry their argument size say how much the device reads from the buffer
    // and writes back into it; a buffer smaller than that would be read or written past its
    // end, and a write-back needs an output buffer (the input is the caller's and read-only).
    const uint32_t dir = _IOC_DIR(code);
    // The size comes from the request code itself: a request encoding 4 bytes with a 2-byte buffer
    // is refused with EINVAL before the device sees it.
    const uint32_t size = _IOC_SIZE(code);
    const bool writesBack = (dir & _IOC_READ) != 0;
    // The output buffer, when given, is the one passed to the device, so its length is what
    // counts.
    const uint32_t room = out != nullptr ? outLen : inLen;
    if ((dir != _IOC_NONE && size > room) || (writesBack && out == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    // One argument buffer serves both directions here: the input goes first into the
    // output buffer when both are given.
    void *arg = out;
    if (out != nullptr && in != nullptr && in != out) {
        // The copy stops at the shorter length; output bytes beyond inLen keep what the caller had
        // put there.
        std::memcpy(out, in, inLen < outLen ? inLen : outLen);
    } else if (out == nullptr) {
        arg = const_cast<void *>(in);
    }
    if (ioctl(fd, code, arg) < 0) {
        return -1;
    }
    // Reports the size the request declares, not a count measured by the device.
    if (returned != nullptr) {
        *returned = writesBack ? size : 0;
    }
    return 0;
}

int OsFcntl(int fd, int cmd, ...)
{
    (void)fd;
    (void)cmd;
    return 0;
}

} // extern "C"
