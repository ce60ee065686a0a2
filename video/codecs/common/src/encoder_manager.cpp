// One encoder per channel, created, updated, fed and deleted on the engine's codec thread.
#include "enc_plugin_frame.h"

#include "codec_log.h"
#include "enc_os_adapt.h"

namespace {

constexpr uint32_t kFailLogEvery = 1000;
// The H.264 quantizer scale for 8-bit video ends at 51.
constexpr uint32_t kMaxQp = 51;

} // namespace

// Built on first use, which the language makes thread-safe, and destroyed at process exit.
EncoderManager &EncoderManager::GetInstance()
{
    static EncoderManager manager;
    return manager;
}

EncoderManager::~EncoderManager()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_encoders.clear();
    m_failCnt.clear();
}

// Takes effect for encoders created later; those already in the list keep the type copied into
// them at creation.
void EncoderManager::SetAdaptEncType(uint32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_adaptEncType = type;
}

// The caller must hold m_mutex. The linear search stays short: creation refuses duplicates and
// channels from 16 up, so the list holds at most 16 encoders.
std::shared_ptr<BaseEncoder> EncoderManager::FindLocked(uint32_t channel)
{
    for (const auto &e : m_encoders) {
        if (e->m_channel == channel) {
            return e;
        }
    }
    return nullptr;
}

// The returned pointer shares ownership, so the encoder stays alive for the caller even if another
// thread deletes the channel meanwhile.
std::shared_ptr<BaseEncoder> EncoderManager::GetEncoder(uint32_t channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return FindLocked(channel);
}

int EncoderManager::CheckPublicParam(const VyraVideoCodecEncParam &p)
{
    if (static_cast<int32_t>(p.rcType) >= 5) {
        CODEC_ERR("Invalid RC type [%d]", static_cast<int32_t>(p.rcType));
        return ENC_PLUGIN_BAD_PARAM;
    }
    if (p.frameRate < 1 || p.frameRate > 60) {
        CODEC_ERR("Invalid frameRate [%u], must be in range of [%u-%u]", p.frameRate, 1u, 60u);
        return ENC_PLUGIN_BAD_PARAM;
    }
    // The limits turn with the picture: 3840 x 2160 and 2160 x 3840 both pass. A square picture
    // counts as upright, so its width must be 90 to 2160 and its height 160 to 3840, which
    // together leave 160 to 2160 for its side.
    bool landscape = p.width > p.height;
    uint32_t minW = landscape ? 160 : 90, maxW = landscape ? 3840 : 2160;
    uint32_t minH = landscape ? 90 : 160, maxH = landscape ? 2160 : 3840;
    if ((p.width % 2) != 0 || p.width < minW || p.width > maxW) {
        CODEC_ERR("Invalid imgWidth: %u, must be in range of [%u - %u]! must be divided by 2", p.width, minW, maxW);
        return ENC_PLUGIN_BAD_PARAM;
    }
    if ((p.height % 2) != 0 || p.height < minH || p.height > maxH) {
        CODEC_ERR("Invalid imgHeight: %u, must be in range of [%u - %u]! must be divided by 2", p.height, minH,
                  maxH);
        return ENC_PLUGIN_BAD_PARAM;
    }
    CODEC_INFO("Encoder[%u] CodecType[%u] width[%u] height[%u] BR[%u] FPS[%u]", p.channel, p.codecType, p.width,
               p.height, p.bitRate, p.frameRate);
    return ENC_PLUGIN_OK;
}

// Checks the H.264 settings. Both the software and the hardware type pass here; CreateEncoder
// later narrows this to the plug-in's own type.
int EncoderManager::CheckByCodecType(const VyraVideoCodecEncParam &p)
{
    if (p.codecType != VYRA_VIDEO_CODEC_TYPE_H264_SW && p.codecType != VYRA_VIDEO_CODEC_TYPE_H264_HW) {
        CODEC_ERR("not support codectype[%u]", p.codecType);
        return ENC_PLUGIN_UNSUPPORTED;
    }
    if (p.profile != 66 && p.profile != 77 && p.profile != 100) {
        CODEC_ERR("Invalid profile [%d]", static_cast<int>(p.profile));
        CODEC_ERR("CheckH264Param failed! channel[%u]", p.channel);
        return ENC_PLUGIN_UNSUPPORTED;
    }
    // qp[0] is the lower bound and qp[1] the upper. As unsigned values, a negative one would turn
    // huge (-1 becomes 4294967295) and fail the same two comparisons. 20 and 40 pass, 40 and 20
    // fail on the second test, and equal bounds are allowed.
    uint32_t minQp = static_cast<uint32_t>(p.qp[0]), maxQp = static_cast<uint32_t>(p.qp[1]);
    if (maxQp > kMaxQp || minQp > maxQp) {
        CODEC_TRACE(JBXV_TRACE_ERROR,
                    "Invalid QP value, max value [%u] min value [%u], should be in range of [%u - %u]", maxQp,
                    minQp, 0u, kMaxQp);
        return ENC_PLUGIN_UNSUPPORTED;
    }
    return ENC_PLUGIN_OK;
}

// The first failing check decides the result: callbacks, then channel, then the general ranges,
// then the codec's own. No member of the manager is touched, so it needs no lock.
int EncoderManager::CheckParams(const VyraVideoEncAdaptInfo &info)
{
    const VyraVideoCodecEncParam &p = info.encParam;
    if (p.encCallback.encDataOutProcess == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt.encParam.encCallback.encDataOutProcess");
        return ENC_PLUGIN_NO_CALLBACK;
    }
    if (p.encCallback.getClockTime == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt.encParam.encCallback.getClockTime");
        return ENC_PLUGIN_NO_CALLBACK;
    }
    if (p.channel >= kEncMaxChannels) {
        CODEC_ERR("max channel id [%u] <= channelId(%u)", kEncMaxChannels, p.channel);
        return ENC_PLUGIN_NO_ENCODER;
    }
    int rc = CheckPublicParam(p);
    if (rc != 0) {
        CODEC_ERR("CheckPublicParam failed! channel[%u]", p.channel);
        return rc;
    }
    rc = CheckByCodecType(p);
    if (rc != 0) {
        CODEC_ERR("CheckByCodecType failed! channel[%u]", p.channel);
    }
    return rc;
}

int EncoderManager::CreateEncoder(VyraVideoEncAdaptInfo &info)
{
    uint32_t channel = info.encParam.channel;
    {
        // Looked up before the parameters are checked, so creating a taken channel answers
        // ENC_PLUGIN_EXISTS even when the parameters are bad too. The lock ends with this block
        // and is not held during the checks.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (FindLocked(channel) != nullptr) {
            CODEC_ERR("Encoder exists, deviceId[%u] channel[%u]", info.deviceId, channel);
            return ENC_PLUGIN_EXISTS;
        }
    }
    int rc = CheckParams(info);
    if (rc != 0) {
        CODEC_ERR("invalid encoder params, deviceId[%u] channel[%u]", info.deviceId, channel);
        return rc;
    }
    // Another thread may have created the channel while the lock was free, hence the second
    // lookup. From here the lock is held to the end, through make and Init, so lookup and
    // insertion are one step. Init must therefore not wait for another thread that needs the
    // manager.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (FindLocked(channel) != nullptr) {
        CODEC_ERR("Encoder exists, deviceId[%u] channel[%u]", info.deviceId, channel);
        return ENC_PLUGIN_EXISTS;
    }
    // Both H.264 types pass the checks; this plug-in creates only its own.
    if (info.encParam.codecType != EncPluginSelf().codecType) {
        return ENC_PLUGIN_UNSUPPORTED;
    }
    std::shared_ptr<BaseEncoder> encoder = EncPluginSelf().make(info.deviceId, channel);
    if (encoder == nullptr) {
        CODEC_ERR("init encoder failed!, deviceId[%u] channel[%u]", info.deviceId, channel);
        return ENC_PLUGIN_FAIL;
    }
    // Set before Init so that Init can already read it.
    encoder->m_adaptEncType = m_adaptEncType;
    // The encoder is not in the list yet, so a failed Init leaves the channel free for another
    // attempt, and the object ends with the local pointer.
    if (encoder->Init(info.encParam) != 0) {
        CODEC_ERR("init encoder failed!, deviceId[%u] channel[%u]", info.deviceId, channel);
        return ENC_PLUGIN_FAIL;
    }
    m_encoders.push_back(encoder);
    // A plain pointer without ownership: the list keeps the encoder alive. The manager itself
    // finds encoders by channel and never reads this handle.
    info.encHandle = encoder.get();
    m_failCnt.emplace(channel, 0u);
    return ENC_PLUGIN_OK;
}

// Takes the encoder out of the list under the lock but lets go of it outside. If another thread is
// still inside UpdateEncoder or ProcessImgBuffer with it, the object lives until that call drops
// its pointer.
int EncoderManager::DeleteEncoder(VyraVideoEncAdaptInfo &info)
{
    uint32_t channel = info.encParam.channel;
    std::shared_ptr<BaseEncoder> encoder;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        encoder = FindLocked(channel);
        if (encoder == nullptr) {
            CODEC_ERR("Encoder doesn't exist, deviceId[%u] channel[%u]", info.deviceId, channel);
            return ENC_PLUGIN_NO_ENCODER;
        }
        // An encoder that the caller still marks as running is first told to stop by an update
        // with runFlag 0. The flag changes in the caller's structure too, and the update's result
        // does not hold up the delete.
        if (info.encParam.runFlag == 1) {
            info.encParam.runFlag = 0;
            (void)encoder->UpdateParams(info.encParam);
        }
        // Drops only the list's reference; the local pointer keeps the object alive past the end
        // of this block.
        m_encoders.remove(encoder);
        m_failCnt.erase(channel);
    }
    // The last owner ends the encoder here, outside the lock: its teardown waits for its thread.
    encoder.reset();
    // What the encoder held (its library's pictures, its queue) goes back to the system.
    (void)EncAdaptReleaseFreedMemory();
    return ENC_PLUGIN_OK;
}

// GetEncoder releases the lock before UpdateParams runs, so a slow update does not block other
// channels. An update can thus overlap an image on the same channel, and the encoder has to cope
// with that itself. Any error of the encoder is reported as ENC_PLUGIN_FAIL.
int EncoderManager::UpdateEncoder(const VyraVideoEncAdaptInfo &info)
{
    std::shared_ptr<BaseEncoder> encoder = GetEncoder(info.encParam.channel);
    if (encoder == nullptr) {
        CODEC_ERR("Encoder doesn't exist, deviceId[%u] channel[%u]", info.deviceId, info.encParam.channel);
        return ENC_PLUGIN_NO_ENCODER;
    }
    if (encoder->UpdateParams(info.encParam) != 0) {
        CODEC_ERR("Update Encoder failed, deviceId[%u] channel[%u]", info.deviceId, info.encParam.channel);
        return ENC_PLUGIN_FAIL;
    }
    return ENC_PLUGIN_OK;
}

int EncoderManager::ProcessImgBuffer(const VyraVideoEncAdaptInfo &info, void *image)
{
    uint32_t channel = info.encParam.channel;
    std::shared_ptr<BaseEncoder> encoder;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        encoder = FindLocked(channel);
        if (encoder == nullptr) {
            CODEC_ERR("Encoder doesn't exist, deviceId[%u] channel[%u]", info.deviceId, channel);
            return ENC_PLUGIN_NO_ENCODER;
        }
        m_failCnt.emplace(channel, 0u);
    }
    // Runs without the lock, so one channel's slow image does not hold up the others.
    int rc = encoder->ProcessInputBuffer(image);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // If the channel was deleted during the call, its entry is gone and this makes a new one at 0.
    // The reference is used only under the lock, as an erase would invalidate it.
    uint32_t &count = m_failCnt[channel];
    if (rc != 0) {
        ++count;
        // Counts failures in a row, since a good image resets it: the 1st, 1001st, 2001st and so
        // on are logged. The encoder's own code is replaced by ENC_PLUGIN_FAIL.
        if (count % kFailLogEvery == 1) {
            CODEC_ERR("Encoder process img buffer failed, deviceId[%u] channel[%u], cnt:[%u]", info.deviceId,
                      channel, count);
        }
        return ENC_PLUGIN_FAIL;
    }
    // Logged once, on the first good image after failures, and before the reset so that the line
    // still shows how many there were.
    if (count != 0) {
        CODEC_INFO("Encoder process img buffer failed cnt clear, deviceId[%u] channel[%u], cnt:[%u]", info.deviceId,
                   channel, count);
        count = 0;
    }
    return ENC_PLUGIN_OK;
}
