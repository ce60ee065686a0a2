/*
 * The frame every encoder plug-in shares: the encoder interface, the manager that keeps one
 * encoder per channel, and the eleven exports the video engine binds by name. A plug-in adds
 * its encoder class and one table of its own operations (EncPluginSelf).
 */
#ifndef ENC_PLUGIN_FRAME_H
#define ENC_PLUGIN_FRAME_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "vyra_video_codec_plugin.h"

/* Results of the plug-in interface. */
enum EncPluginResult : int {
    ENC_PLUGIN_OK = 0,
    ENC_PLUGIN_FAIL = -1,
    ENC_PLUGIN_NO_CALLBACK = -2,
    ENC_PLUGIN_UNSUPPORTED = -3,
    ENC_PLUGIN_EXISTS = -6,
    ENC_PLUGIN_PARAM_CHECK = -8,
    ENC_PLUGIN_BAD_PARAM = -14,
    ENC_PLUGIN_NULL_INFO = -20,
    ENC_PLUGIN_NO_ENCODER = -21,
    ENC_PLUGIN_NULL_IMAGE = -22,
};

constexpr uint32_t kEncMaxChannels = 16;

class BaseEncoder {
public:
    BaseEncoder(uint32_t deviceId, uint32_t channel) : m_deviceId(deviceId), m_channel(channel) {}
    virtual ~BaseEncoder() = default;
    virtual int Init(const VyraVideoCodecEncParam &param) = 0;
    virtual int UpdateParams(const VyraVideoCodecEncParam &param) = 0;
    virtual int ProcessInputBuffer(void *image) = 0;
    virtual int StartProcess() = 0;
    virtual int StopProcess() = 0;

    uint32_t m_deviceId;
    uint32_t m_channel;
    uint32_t m_adaptEncType = 0; /* the engine's hardware adaptation type at creation */
};

/* What a plug-in adds to the frame. */
struct EncPluginOps {
    uint32_t codecType; /* the one codec type the plug-in creates encoders for */
    std::shared_ptr<BaseEncoder> (*make)(uint32_t deviceId, uint32_t channel);
    void (*fillAbility)(VyraVideoCodecAbility *ability);
    /* Optional platform hooks (null: none). Whether widths are rounded up to a multiple of align
     * before create and update; whether an image asks for a re-configuration first (code preset
     * 0; true with a non-zero code refuses the image with that code). */
    bool (*widthAlign)(uint32_t align);
    bool (*rotationFix)(VyraVideoEncAdaptInfo &info, tagVyraVideoCodecImgInfo *image, int &code);
};
/* Defined once by each plug-in. */
const EncPluginOps &EncPluginSelf();

/* What the engine told the plug-in: the adaptation type of the last init (0 before) and the
 * capability-report callback (null before). */
int EncPluginAdaptEncType();
VyraVideoCapReportFunc EncPluginCapReport();

class EncoderManager {
public:
    static EncoderManager &GetInstance();
    virtual ~EncoderManager();

    void SetAdaptEncType(uint32_t type);
    int CreateEncoder(VyraVideoEncAdaptInfo &info);
    int DeleteEncoder(VyraVideoEncAdaptInfo &info);
    int UpdateEncoder(const VyraVideoEncAdaptInfo &info);
    int ProcessImgBuffer(const VyraVideoEncAdaptInfo &info, void *image);
    std::shared_ptr<BaseEncoder> GetEncoder(uint32_t channel);

    int CheckParams(const VyraVideoEncAdaptInfo &info);
    int CheckPublicParam(const VyraVideoCodecEncParam &param);
    int CheckByCodecType(const VyraVideoCodecEncParam &param);

private:
    EncoderManager() = default;
    std::shared_ptr<BaseEncoder> FindLocked(uint32_t channel);

    std::recursive_mutex m_mutex;
    std::list<std::shared_ptr<BaseEncoder>> m_encoders;
    std::map<uint32_t, uint32_t> m_failCnt;
    uint32_t m_adaptEncType = 0;
};

#endif
