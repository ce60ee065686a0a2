// The entry points every device and codec plug-in offers the module manager, driven by one
// table per library. A row names a media type the library provides, in the order the library
// reports, creates and registers its types, together with what loading does when a media
// object of that type is registered already or cannot be made, and the log lines around it.
//
// A plug-in defines its table in its entry source and its three exported functions with
// MEDIA_FRAME_ENTRY_POINTS(table), which forward to Query, Load and Unload below.
//
// The media objects belong to the object model's registry once registered: the frame keeps no
// pointer to them. The functions are inline so that every plug-in carries its own copy and
// exports nothing beyond its entry points.
#ifndef MEDIA_MODULE_FRAME_H
#define MEDIA_MODULE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media.h"
#include "media_logger.h"
#include "media_module.h"
#include "media_parameters.h"

namespace media_frame {

// What loading does when a media object of the row's type is registered already.
enum class Existing {
    NotLookedUp,  // the type is created and registered anyway
    Fail,         // loading ends with -1; the types registered before stay registered
};

// What loading does when the row's media object cannot be made.
enum class NoMemory {
    Skip,  // the type is neither registered nor reported; loading goes on
    Fail,  // loading ends with -1
};

struct TypeRow {
    uint32_t type;
    // Makes the media object with non-throwing allocation; null when it cannot.
    Media *(*create)();
    Existing existing;
    // Logged (error) before the -1 of an existing type; null logs nothing.
    const char *existingText;
    NoMemory noMemory;
    // Logged (error) when the object cannot be made; null logs nothing.
    const char *noMemoryText;
    // Logged (info) after the type was registered; null logs nothing.
    const char *registeredText;
};

struct Library {
    // The source name of the library's log lines.
    const char *logFile;
    const TypeRow *rows;
    size_t rowCount;
    // Logged (info) at every unload, with the type as its one argument (a "%x" in the text
    // shows it); null logs nothing.
    const char *unloadText;
    // Runs before the shutdown of an unloaded media object (a library that must release the
    // controls it holds itself); null for none.
    void (*beforeShutdown)(Media &media);
};

// Appends the library's types in table order; a second call appends them again.
inline void Query(const Library &library, std::vector<uint32_t> *types)
{
    if (types == nullptr) {
        return;
    }
    for (size_t i = 0; i < library.rowCount; ++i) {
        types->push_back(library.rows[i].type);
    }
}

// Creates and registers one media object per row, in table order, with an empty parameter
// set, and reports each registered type in info; 0 at the end, -1 where a row says so.
inline int Load(const Library &library, LoadInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < library.rowCount; ++i) {
        const TypeRow &row = library.rows[i];
        if (row.existing == Existing::Fail && IMedia::GetMedia(static_cast<int>(row.type)) != nullptr) {
            if (row.existingText != nullptr) {
                MediaLogger::LogPrint(MediaLogger::ERROR, "vyra_mediacontrol_module_load", library.logFile,
                                      __LINE__, "%s", row.existingText);
            }
            return -1;
        }
        Media *media = row.create();
        if (media == nullptr) {
            if (row.noMemoryText != nullptr) {
                MediaLogger::LogPrint(MediaLogger::ERROR, "vyra_mediacontrol_module_load", library.logFile,
                                      __LINE__, "%s", row.noMemoryText);
            }
            if (row.noMemory == NoMemory::Fail) {
                return -1;
            }
            continue;
        }
        Parameters params;
        Media::RegisterMedia(*media, params);
        info->registeredTypes.push_back(row.type);
        if (row.registeredText != nullptr) {
            MediaLogger::LogPrint(MediaLogger::INFO, "vyra_mediacontrol_module_load", library.logFile, __LINE__,
                                  "%s", row.registeredText);
        }
    }
    return 0;
}

// Shuts the media object of type down, if one is registered; the shutdown waits for the
// object's last control to close.
inline void Unload(const Library &library, uint32_t type)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        if (library.beforeShutdown != nullptr) {
            library.beforeShutdown(*media);
        }
        media->Shutdown();
    }
    if (library.unloadText != nullptr) {
        MediaLogger::LogPrint(MediaLogger::INFO, "vyra_mediacontrol_module_unload", library.logFile, __LINE__,
                              library.unloadText, type);
    }
}

} // namespace media_frame

// The library's three entry points, driven by library (a media_frame::Library).
#define MEDIA_FRAME_ENTRY_POINTS(library)                                                              \
    MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types) \
    {                                                                                                  \
        media_frame::Query(library, types);                                                           \
    }                                                                                                  \
    MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)                               \
    {                                                                                                  \
        return media_frame::Load(library, info);                                                      \
    }                                                                                                  \
    MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)                             \
    {                                                                                                  \
        media_frame::Unload(library, type);                                                           \
    }

#endif
