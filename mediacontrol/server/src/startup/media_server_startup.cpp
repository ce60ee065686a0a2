// Initialisation of the server with its plug-ins.
#include <cctype>
#include <cstring>
#include <tinyxml2.h>

#include "media.h"
#include "media_capability.h"
#include "media_module.h"
#include "media_platform.h"
#include "media_resource_manager.h"
#include "media_server_codec.h"
#include "media_init_module.h"
#include "media_server_device_ops.h"
#include "media_server_observers.h"
#include "media_server_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"

namespace {
const char *const kFile = "media_server_impl_common";
const char *const kLibraryFile = "mediacontrol/library/library.xml";
const char *const kLibrarySuffix = ".so";

void MediaBroadcastBootEvents()
{
    SyncCallback callback;
    callback.SetCallback([] {
        IMedia::BroadcastEvent(IMedia::MEDIA_BOOT_EVENT);
        IMedia::BroadcastEvent(IMedia::MEDIA_RESOURCE_UPDATE);
    });
    callback.Run();
}
} // namespace

const std::vector<std::string> &MediaBuiltinLibraries()
{
    static const std::vector<std::string> names = {
        "libvyra_mediacontrol_init_module", "libvyra_mediacontrol_stream_ai",
        "libvyra_mediacontrol_stream_annotation", "libvyra_mediacontrol_stream_audio",
        "libvyra_mediacontrol_stream_display", "libvyra_mediacontrol_stream_mouse",
        "libvyra_mediacontrol_stream_video", "libvyra_mediacontrol_stream_wallpaper",
        "libvyra_mediacontrol_stream_whiteboard", "libvyra_mediacontrol_stream_loopback",
        "libvyra_mediacontrol_stream_overlays", "libvyra_mediacontrol_stream_network_transport",
        "libvyra_mediacontrol_stream_video_transport", "libvyra_mediacontrol_stream_presentation",
        "libvyra_mediacontrol_stream_virtual_camera_transport", "libvyra_mediacontrol_device_display",
        "libvyra_mediacontrol_device_capture", "libvyra_mediacontrol_device_in",
        "libvyra_mediacontrol_device_out", "libvyra_mediacontrol_device_3rd",
        "libvyra_mediacontrol_device_aiout", "libvyra_mediacontrol_device_black_screen",
        "libvyra_mediacontrol_device_camera", "libvyra_mediacontrol_device_camera_ctrl",
        "libvyra_mediacontrol_device_etpz", "libvyra_mediacontrol_device_external_capture",
        "libvyra_mediacontrol_device_hdmi", "libvyra_mediacontrol_device_mic",
        "libvyra_mediacontrol_device_screen", "libvyra_mediacontrol_device_speaker",
        "libvyra_mediacontrol_device_transfer", "libvyra_mediacontrol_device_wallpaper",
        "libvyra_mediacontrol_device_whiteboard", "libvyra_mediacontrol_device_wireless_in",
        "libvyra_mediacontrol_device_hdmiout_manager", "libvyra_mediacontrol_device_ops",
        "libvyra_mediacontrol_device_usb", "libvyra_mediacontrol_device_virtual_camera_out",
        "libvyra_mediacontrol_channels_rtp", "libvyra_mediacontrol_channels_t120",
        "libvyra_mediacontrol_codecs_audio", "libvyra_mediacontrol_codecs_mouse",
        "libvyra_mediacontrol_codecs_video", "libvyra_mediacontrol_device_mutex_group",
        "libvyra_mediacontrol_device_video_source", "libvyra_mediacontrol_device_presentation",
        "libvyra_mediacontrol_device_uvc_out", "libvyra_mediacontrol_layout",
    };
    return names;
}

bool MediaIsValidLibraryName(const std::string &name)
{
    if (name.empty()) {
        return false;
    }
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

std::string MediaMaskPath(const std::string &path)
{
    std::string out;
    std::string part;
    auto flush = [&out, &part] {
        bool digit = false;
        for (unsigned char c : part) {
            digit = digit || std::isdigit(c) != 0;
        }
        out += digit ? "**" : part;
        part.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            flush();
            out += c;
        } else {
            part += c;
        }
    }
    flush();
    return out;
}

namespace {
// The names of a loaded library document: the text of the root's first "lib" child and of
// every sibling after it, whatever its name; empty texts are skipped, texts kept verbatim.
bool CollectLibraryNames(const tinyxml2::XMLDocument &doc, std::vector<std::string> &names)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        MEDIA_SRV_LOG(ERROR, "ParseLibraryXml", kFile, "get root element failed");
        return false;
    }
    for (const tinyxml2::XMLElement *e = root->FirstChildElement("lib"); e != nullptr; e = e->NextSiblingElement()) {
        const char *text = e->GetText();
        if (text != nullptr && text[0] != '\0') {
            names.emplace_back(text);
        }
    }
    MEDIA_SRV_LOG(INFO, "ParseLibraryXml", kFile, "parse lib xml succeed, num=%d", static_cast<int>(names.size()));
    return !names.empty();
}
} // namespace

bool ParseLibraryXmlText(const char *text, size_t len, std::vector<std::string> &names)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text, len) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    return CollectLibraryNames(doc, names);
}

bool ParseLibraryXml(const char *cfgDir, std::vector<std::string> &names)
{
    if (cfgDir == nullptr) {
        MEDIA_SRV_LOG(ERROR, "ParseLibraryXml", kFile, "VyraOmCustUtilGetCfgPath error");
        return false;
    }
    std::string path = std::string(cfgDir) + "/" + kLibraryFile;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError ret = doc.LoadFile(path.c_str());
    if (ret != tinyxml2::XML_SUCCESS) {
        MEDIA_SRV_LOG(ERROR, "ParseLibraryXml", kFile, "load %s failed, ret:%#x", MediaMaskPath(path).c_str(),
                      static_cast<unsigned>(ret));
        return false;
    }
    return CollectLibraryNames(doc, names);
}

void MediaLoadLibrary()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kModuleManagerType));
    auto *loader = media != nullptr ? static_cast<IModuleLoader *>(media->Interfaces()) : nullptr;
    if (loader == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaLoadLibrary", kFile, "INITIALIZER not found");
        return;
    }
    std::vector<std::string> names;
    if (!ParseLibraryXml(VyraOmCustUtilGetCfgPath(0u), names)) {
        MEDIA_SRV_LOG(ERROR, "MediaLoadLibrary", kFile, "parse library xml failed");
        names = MediaBuiltinLibraries();
    }
    for (const std::string &name : names) {
        std::string file = name + kLibrarySuffix;
        // Only plain names: a library list must not reach code outside the plug-in directory.
        if (!MediaIsValidLibraryName(name) || loader->RegisterModule(file) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaLoadLibrary", kFile, "load library[%s] failed", file.c_str());
        }
    }
}

int MediaInitialize(std::string /*path*/)
{
    if (MediaSrvIsInitialized()) {
        MEDIA_SRV_LOG(INFO, "MediaInitialize", kFile, "srv has initialized");
        return 0;
    }
    const char *queue = OsShmAdvancedQueueServerInit("MC");
    if (queue == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaInitialize", kFile, "OsShmAdvancedQueueServerInit failed!");
        return -1;
    }
    InitParameters params{MEDIA_CTL_SRV_PROC_NAME, queue};
    int ret = MediaStartInitializer(params);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaInitialize", kFile, "start failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    MediaLoadLibrary();
    MediaDeviceListeners listeners;
    listeners.device = &MediaDeviceObserver();
    listeners.mic = &MediaMicObserver();
    listeners.speaker = &MediaSpeakerObserver();
    listeners.uvac = &MediaUvacObserver();
    listeners.registerDeviceNotify = [](MediaNotify &device) {
        RegisterDeviceNotify(static_cast<MediaDeviceNotify *>(&device));
    };
    MediaSetDeviceListeners(listeners);
    MediaListenPort();
    MediaListenAudio();
    MediaListenUvac();
    MediaListenRtp();
    MediaListenVideoCodec();
    MediaSrvSetInitialized(true);
    MEDIA_SRV_LOG(INFO, "MediaInitialize", kFile, "The component has been initialized!");
    InitDeviceModuleManager();
    MediaBroadcastBootEvents();
    return 0;
}

int MediaUninitialize()
{
    if (!MediaSrvIsInitialized()) {
        MEDIA_SRV_LOG(INFO, "MediaUninitialize", kFile, "mediaSrv not initialized");
        return 0;
    }
    MediaSrvSetInitialized(false);
    int mode = MediaGetCapability("normal_exit_is_need_uninitialize");
    if (mode == 1) {
        Media *media = IMedia::GetMedia(static_cast<int>(kModuleManagerType));
        auto *loader = media != nullptr ? static_cast<IModuleLoader *>(media->Interfaces()) : nullptr;
        if (loader == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaUninitialize", kFile, "get module failed type=DEVICE_INITIALIZER!");
        } else {
            loader->UnregisterModule(0xFFFFFFFFu);
        }
    } else if (mode == 0) {
        (void)MediaStartUnInitializer();
    }
    return 0;
}

int MediaMsgSubscribeEvent(const char *processName, uint32_t processor, uint32_t eventId)
{
    OsMsgSubscribeInfo record;
    std::memset(&record, 0, sizeof(record));
    record.eventId = eventId;
    record.pubCpuId = processor;
    uint32_t ret = OS_MSG_ERR_PARAM;
    // A name without room for its terminator is no bus name: cutting it would subscribe to
    // another process's events, so it is refused as the bus refuses an invalid parameter.
    size_t len = processName != nullptr ? strnlen(processName, OS_MSG_NAME_LEN) : OS_MSG_NAME_LEN;
    if (len < OS_MSG_NAME_LEN) {
        std::memcpy(record.pubProcName, processName, len);
        std::memcpy(record.pubTaskName, processName, len);
        std::memcpy(record.subTaskName, MEDIA_CTL_SRV_TASK_NAME, sizeof(MEDIA_CTL_SRV_TASK_NAME));
        ret = OsMsgSubscribeEvent(&record, 1);
    }
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaMsgSubscribeEvent", kFile, "call subs api failed:%#x  MSG_E_INVAL = %#x!", ret,
                      0x80020001u);
    }
    return static_cast<int>(ret);
}

void MediaRegisterFmea(const std::string &name, uint32_t pid)
{
    // Keep-alive registration exists only where several processes share the service.
    if (MediaPlatformIsMultiProcess()) {
        KeepAliveManager::GetInstance().RegisterProcess({pid, name});
    }
    MediaResourceManager::GetInstance().RegProcess(name, pid);
}
