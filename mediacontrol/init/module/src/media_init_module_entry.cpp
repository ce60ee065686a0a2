/*
 * Connects the plug-in to its host: the query call reports the types it serves, load brings up the
 * servers and registers them, and unload closes the clients again. Load stores the queue server
 * name first, because InitComputingServer reads it back when it initialises the computing queue.
 * The computing client is bound at run time, and only when the capability table answers 1 for it.
 * A failure to bind it is logged and does not fail the load.
 */
#include "media_init_module_entry.h"

#include <dlfcn.h>

#include "media_capability.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_module.h"
#include "media_system_event.h"
#include "media_video_server.h"
#include "vyra_audio_api.h"
#include "vyra_os_file.h"
#include "vyra_video_interface.h"
#include "wired_source_manager.h"

namespace {
const char *const kFile = "MediaInitModule";
const char *const kComputingLibrary = "libvyra_computing_client.so";

// A macro rather than a function, so that __LINE__ gives the line of the caller.
#define IM_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)

using ComputingQueueInit = int (*)(const char *queueServerName);

// Kept open for the life of the process once bound.
void *g_computingLibrary = nullptr;
ComputingQueueInit g_computingQueueInit = nullptr;
std::string g_computingDirectory;

// The directory of this library: the computing client is opened only from there, never
// through a search path that another program could place a library on.
std::string OwnDirectory()
{
    if (!g_computingDirectory.empty()) {
        return g_computingDirectory;
    }
    Dl_info info{};
    // dladdr finds the file that holds the given address. The address of a function compiled into
    // this library therefore yields this library's own path.
    if (dladdr(reinterpret_cast<void *>(&InitComputingServer), &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    // "/opt/lib/libx.so" gives "/opt/lib". A path without a slash gives "", which the caller
    // treats as no directory.
    return slash == std::string::npos ? "" : path.substr(0, slash);
}
} // namespace

void MediaSetComputingDirectoryForTest(const std::string &directory)
{
    g_computingDirectory = directory;
}

void InitComputingServer()
{
    IM_LOG(INFO, "InitComputingServer", "Init computing client begin");
    const std::string directory = OwnDirectory();
    // An empty directory skips the open, since the joined path would otherwise point at the file
    // system root.
    void *library = directory.empty() ? nullptr : OsDLibraryOpen((directory + "/" + kComputingLibrary).c_str());
    if (library == nullptr) {
        IM_LOG(ERROR, "InitComputingServer", "OsDLibraryOpen error");
        return;
    }
    auto init = reinterpret_cast<ComputingQueueInit>(OsDLibrarySym(library, "VyraComputingQueueInit"));
    if (init == nullptr) {
        IM_LOG(ERROR, "InitComputingServer", "OsDLibrarySym error");
        return;
    }
    // Both are kept before the queue is initialised, so they stay set even when init reports an
    // error.
    g_computingLibrary = library;
    g_computingQueueInit = init;
    if (init(QueueServerName().c_str()) != 0) {
        IM_LOG(ERROR, "InitComputingServer", "init queue error");
    }
    IM_LOG(INFO, "InitComputingServer", "Init computing client end");
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->push_back(kDeviceInitializer);
    types->push_back(kDeviceWiredSource);
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    SetQueueServerName(info->queueServerName);
    InitAudioServer();
    InitVideoServer();
    if (MediaGetCapability("is_support_computing") == 1) {
        InitComputingServer();
    }
    info->registeredTypes.push_back(kDeviceInitializer);
    (void)WireSourceModuleLoad(info);
    IM_LOG(INFO, "vyra_mediacontrol_module_load", "Load module succeed!");
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // Printed as signed, so kDeviceInitializer (0xFFFFFFFF) shows up as -1.
    IM_LOG(ERROR, "vyra_mediacontrol_module_unload", "unload %d", static_cast<int>(type));
    if (MediaGetCapability("normal_exit_is_need_uninitialize") == 0) {
        (void)VyraAudioClientUninit();
    }
    int ret = VyraVideoExit();
    IM_LOG(ERROR, "vyra_mediacontrol_module_unload", "VyraVideoExit %d", ret);
    WireSourceModuleUnload(static_cast<int>(type));
}
