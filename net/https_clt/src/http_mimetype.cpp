// MIME types of the file extensions the client knows, and file-name helpers.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "http_internal.h"

extern "C" {

const HttpMimeTypeExtension g_stMineTypeExtension[HTTP_MIME_TABLE_ROWS] = {
    {"audio/mpeg", ".mp3"},       {"audio/x-ms-wma", ".wma"},  {"audio/wav", ".wav"},
    {"audio/lpcm", ".lpcm"},      {"audio/x-ogg", ".ogg"},     {"audio/x-ms-asx", ".asx"},
    {"video/x-ms-asf", ".asf"},   {"video/x-ms-wmv", ".wmv"},  {"video/mpeg2", ".mpeg2"},
    {"video/quicktime", ".mov"},  {"image/jpg", ".jpg"},       {"image/png", ".png"},
    {"image/gif", ".gif"},        {"image/tif", ".tif"},       {"image/jpeg", ".jpeg"},
    {"image/bmp", ".bmp"},        {"audio/x-mpegurl", ".m3u"}, {"text/plain", ".txt"},
};

const char *FileExtensionToMimeType(const char *extension)
{
    static const char kDefault[] = "application/octet-stream";
    if (extension == nullptr) {
        return kDefault;
    }
    // An extension without its leading '.' gets one (up to 28 characters).
    char dotted[30];
    std::snprintf(dotted, sizeof dotted, "%s%.28s", extension[0] == '.' ? "" : ".", extension);
    for (const HttpMimeTypeExtension &row : g_stMineTypeExtension) {
        if (strcasecmp(row.extension, dotted) == 0) {
            return row.mimeType;
        }
    }
    return kDefault;
}

const char *MimeTypeToFileExtension(const char *mimeType)
{
    if (mimeType != nullptr) {
        for (const HttpMimeTypeExtension &row : g_stMineTypeExtension) {
            if (strcasecmp(row.mimeType, mimeType) == 0) {
                return row.extension;
            }
        }
    }
    return ".bin";
}

const char *GetFileExtensionFromFileName(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) {
        return nullptr;
    }
    return dot + 1;
}

const char *GetFileNameFromFullPath(const char *path, uint32_t copy)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char *slash = std::strrchr(path, '\\');
    const char *name = slash != nullptr ? slash + 1 : path;
    return copy != 0 ? HttpDup(name) : name;
}

} // extern "C"
