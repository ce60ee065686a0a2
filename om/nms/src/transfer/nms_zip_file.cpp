// File functions for minizip: archives are opened by their UTF-8 path names, which the C library
// takes as they are here.
#include <cstdio>
#include <string>

#include "nms_internal.h"

namespace {

voidpf NmsZipOpenFile(voidpf, const void *name, int mode)
{
    if (name == nullptr) {
        return nullptr;
    }
    const char *how = nullptr;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        how = "rb";
    } else if ((mode & ZLIB_FILEFUNC_MODE_EXISTING) != 0) {
        how = "r+b";
    } else if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) {
        how = "wb";
    }
    if (how == nullptr) {
        return nullptr;
    }
    return std::fopen(static_cast<const char *>(name), how);
}

uLong NmsZipReadFile(voidpf, voidpf stream, void *buf, uLong size)
{
    return static_cast<uLong>(std::fread(buf, 1, size, static_cast<FILE *>(stream)));
}

uLong NmsZipWriteFile(voidpf, voidpf stream, const void *buf, uLong size)
{
    return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<FILE *>(stream)));
}

ZPOS64_T NmsZipTellFile(voidpf, voidpf stream)
{
    const off_t at = ftello(static_cast<FILE *>(stream));
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long NmsZipSeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            whence = SEEK_SET;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    return fseeko(static_cast<FILE *>(stream), static_cast<off_t>(offset), whence);
}

int NmsZipCloseFile(voidpf, voidpf stream) { return std::fclose(static_cast<FILE *>(stream)); }

int NmsZipErrorFile(voidpf, voidpf stream) { return std::ferror(static_cast<FILE *>(stream)); }

}  // namespace

char NmsGetPathSeparator() { return '/'; }

std::string NmsJoinPath(const std::string &dir, const char *name)
{
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) {
        return dir + name;
    }
    return dir + NmsGetPathSeparator() + name;
}

void NmsFillZipFileFuncs(zlib_filefunc64_def *funcs)
{
    funcs->zopen64_file = NmsZipOpenFile;
    funcs->zread_file = NmsZipReadFile;
    funcs->zwrite_file = NmsZipWriteFile;
    funcs->ztell64_file = NmsZipTellFile;
    funcs->zseek64_file = NmsZipSeekFile;
    funcs->zclose_file = NmsZipCloseFile;
    funcs->zerror_file = NmsZipErrorFile;
    funcs->opaque = nullptr;
}

unzFile NmsUnzOpenUtf8(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    zlib_filefunc64_def funcs;
    NmsFillZipFileFuncs(&funcs);
    return unzOpen2_64(path, &funcs);
}
