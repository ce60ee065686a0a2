// The PCM capture points: names, the lazy file life cycle and the interleaving writes.
#include "aud_cap_points.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "vyra_audio_common.h"

namespace {

const char *const kPointNames[AUD_CAP_POINT_NUM] = {
    "CAP_INPORT_SOFT_MIC", "CAP_INPORT_ULTRA_MIC", "CAP_INPORT_SHARE", "CAP_MIC1TO3", "CAP_MIC4TO6", "CAP_MIC7TO9",
    "CAP_MIC10TO12", "CAP_MIC13TO15", "CAP_MIC16TO18", "CAP_MIC19TO21", "CAP_MIC22TO24", "CAP_USB_MIC1TO3",
    "CAP_USB_MIC4TO6", "CAP_IN_TRS1", "CAP_IN_RCA", "CAP_IN_MICARR1", "CAP_IN_MICARR2", "CAP_IN_HDMI1",
    "CAP_IN_HDMI2", "CAP_IN_HDMI3", "CAP_IN_HDMI4", "CAP_IN_TYPEC", "CAP_IN_TYPEC2", "CAP_IN_TYPEC3",
    "CAP_IN_ANDROID", "CAP_IN_CAST", "CAP_IN_OPS", "CAP_OUT_MAINOUT", "CAP_BEFORE_WATERMARK", "CAP_AFTER_WATERMARK",
    "CAP_OUT_RCA1", "CAP_OUT_RCA2", "CAP_OUT_TRS1", "CAP_OUT_TRS2", "CAP_OUT_HDMI1", "CAP_OUT_HDMI2",
    "CAP_OUT_HDMI3", "CAP_OUT_SPK_LOW", "CAP_OUT_SPK_HIGH", "CAP_OUT_USB_SPK", "CAP_OUT_UAC", "CAP_OUT_TYEPC",
    "CAP_OUT_SUBMIX", "CAP_ANDORID_HDMI", "CAP_OUT_SOFT_SPK", "CAP_TTS_IN", "CAP_TTS", "CAP_MAEC_ECHO_REF",
    "CAP_MAEC_ECHO_OUT", "CAP_ENC_IN", "CAP_ENC_OUT", "CAP_DEC_IN", "CAP_DEC_OUT", "CAP_AO_OUT", "CAP_MIX_OUT",
    "CAP_ANDROID_UP", "CAP_AO_AGC", "CAP_AO_ANS", "CAP_AI_FACE", "CAP_MAEC_BF_IN", "CAP_AI_BF_OUT", "CAP_AI_BF",
    "CAP_AI_BF_GAIN", "CAP_AO_SOFT_OUT", "CAP_AO_SOFT_IN", "CAP_AM_AGC_IN", "CAP_AM_AGC_OUT", "CAP_PCM_DECODER_IN",
    "CAP_PCM_DECODER_OUT", "CAP_DEC_OUT_SEND_IN", "CAP_DEC_OUT_SEND_OUT", "CAP_AM_AGC_STEREO_OUT",
    "CAP_DATA_AM_FAGC_LEFTPROC", "CAP_AM_VE_OUT", "CAP_FENCE_OUT", "CAP_DECODE_OUT_0", "CAP_DECODE_OUT_1",
    "CAP_DECODE_OUT_2", "CAP_DECODE_OUT_3", "CAP_DECODE_OUT_4", "CAP_DECODE_OUT_5", "CAP_DECODE_OUT_6",
    "CAP_DECODE_OUT_7", "CAP_DECODE_OUT_8", "CAP_DECODE_OUT_9", "CAP_DECODE_OUT_10", "CAP_DECODE_OUT_11",
    "CAP_DECODE_OUT_ALL", "CAP_DATA_ENC_IN_0", "CAP_DATA_ENC_IN_1", "CAP_DATA_ENC_IN_2", "CAP_DATA_ENC_IN_3",
    "CAP_DATA_ENC_IN_4", "CAP_DATA_ENC_IN_5", "CAP_DATA_ENC_IN_6", "CAP_DATA_ENC_IN_7", "CAP_DATA_ENC_IN_8",
    "CAP_DATA_ENC_IN_9", "CAP_DATA_ENC_IN_10", "CAP_DATA_ENC_IN_11", "CAP_DATA_ENC_OUT_0", "CAP_DATA_ENC_OUT_1",
    "CAP_DATA_ENC_OUT_2", "CAP_DATA_ENC_OUT_3", "CAP_DATA_ENC_OUT_4", "CAP_DATA_ENC_OUT_5", "CAP_DATA_ENC_OUT_6",
    "CAP_DATA_ENC_OUT_7", "CAP_DATA_ENC_OUT_8", "CAP_DATA_ENC_OUT_9", "CAP_DATA_ENC_OUT_10", "CAP_DATA_ENC_OUT_11",
    "CAP_DATA_DEC_IN_0", "CAP_DATA_DEC_IN_1", "CAP_DATA_DEC_IN_2", "CAP_DATA_DEC_IN_3", "CAP_DATA_DEC_IN_4",
    "CAP_DATA_DEC_IN_5", "CAP_DATA_DEC_IN_6", "CAP_DATA_DEC_IN_7", "CAP_DATA_DEC_IN_8", "CAP_DATA_DEC_IN_9",
    "CAP_DATA_DEC_IN_10", "CAP_DATA_DEC_IN_11", "CAP_DEC_OUT_SEND_IN_0", "CAP_DEC_OUT_SEND_IN_1",
    "CAP_DEC_OUT_SEND_IN_2", "CAP_DEC_OUT_SEND_IN_3", "CAP_DEC_OUT_SEND_IN_4", "CAP_DEC_OUT_SEND_IN_5",
    "CAP_DEC_OUT_SEND_IN_6", "CAP_DEC_OUT_SEND_IN_7", "CAP_DEC_OUT_SEND_IN_8", "CAP_DEC_OUT_SEND_IN_9",
    "CAP_DEC_OUT_SEND_IN_10", "CAP_DEC_OUT_SEND_IN_11", "CAP_DEC_OUT_SEND_OUT_0", "CAP_DEC_OUT_SEND_OUT_1",
    "CAP_DEC_OUT_SEND_OUT_2", "CAP_DEC_OUT_SEND_OUT_3", "CAP_DEC_OUT_SEND_OUT_4", "CAP_DEC_OUT_SEND_OUT_5",
    "CAP_DEC_OUT_SEND_OUT_6", "CAP_DEC_OUT_SEND_OUT_7", "CAP_DEC_OUT_SEND_OUT_8", "CAP_DEC_OUT_SEND_OUT_9",
    "CAP_DEC_OUT_SEND_OUT_10", "CAP_DEC_OUT_SEND_OUT_11", "CAP_MOS_RESULT", "CAP_MOS_INPUT", "CAP_MOS_VAD",
    "CAP_PCM_IIS_OUT_1", "CAP_PCM_IIS_OUT_2", "CAP_PCM_HDMI_OUT_1", "CAP_PCM_HDMI_OUT_2", "CAP_PCM_HDMI_OUT_3",
    "CAP_PCM_UAC_OUT", "CAP_PCM_USB_SPK", "CAP_PCM_SOFT_OUT", "CAP_PCM_UVAC_OUT", "CAP_PCM_OPS_OUT",
    "CAP_PCM_BYOM_OUT", "CAP_PCM_SOFT_SPK_OUT", "CAP_PCM_DEV_IIS_IN_1", "CAP_PCM_DEV_IIS_IN_2",
    "CAP_PCM_DEV_IIS_IN_3", "CAP_PCM_DEV_UAC_IN", "CAP_PCM_DEV_HDMI_IN_1", "CAP_PCM_DEV_HDMI_IN_2",
    "CAP_PCM_DEV_HDMI_IN_3", "CAP_PCM_DEV_HDMI_IN_4", "CAP_PCM_DEV_USB_MIC1", "CAP_PCM_DEV_USB_MIC2",
    "CAP_PCM_DEV_USB_MIC3", "CAP_PCM_DEV_USB_MIC4", "CAP_PCM_DEV_USB_MIC5", "CAP_PCM_DEV_USB_MIC6",
    "CAP_PCM_DEV_DORU_CAST_IN", "CAP_PCM_DEV_OPS_IN", "CAP_PCM_DEV_TYPEC_IN_1", "CAP_PCM_DEV_TYPEC_IN_2",
    "CAP_PCM_DEV_TYPEC_IN_3", "CAP_PCM_DEV_SHARE", "CAP_PCM_DEV_BYOM_IN", "CAP_PCM_DEV_SOFT_MIC",
    "CAP_PCM_DEV_ULTRA_MIC", "CAP_PCM_DEV_IN_BUTT", "CAP_SCO_IN", "CAP_SCO_OUT_16K", "CAP_SCO_OUT_48K",
    "CAP_WAKE_UP", "CAP_VAD_IN", "CAP_VAD_OUT",
};

const char *const kRateNames[AUD_CAP_RATE_NUM] = {"8k", "16k", "2205k", "32k", "441k", "48k", "96k", "192k"};
const char *const kFormatNames[AUD_CAP_FMT_NUM] = {"16bit", "32bit", "float32"};
const uint32_t kFormatBytes[AUD_CAP_FMT_NUM] = {2u, 4u, 4u};

AudioCapPoint g_points[AUD_CAP_POINT_NUM];
// Each record knows its number from the start: no operation writes it again, so the debug
// threads that switch a point never write a field its writer touches.
const bool g_pointIds = [] {
    for (uint32_t i = 0; i < AUD_CAP_POINT_NUM; ++i) {
        g_points[i].id = i;
    }
    return true;
}();

const char *Root()
{
    return AudioGetCapRootPath();
}

bool CopyText(char *dst, const char *src)
{
    const size_t n = std::strlen(src);
    if (n >= AUD_CAP_PATH_LEN) {
        return false;
    }
    std::memcpy(dst, src, n + 1u);
    return true;
}

void DefaultStem(uint32_t point, char *out)
{
    (void)CopyText(out, kPointNames[point]);
    (void)AudStrToLower(out);
}

// Chooses the root and stem when they are not set yet: false when the root does not fit.
bool CheckFileName(AudioCapPoint *p)
{
    if (p->rootPath[0] == '\0' && !CopyText(p->rootPath, Root())) {
        return false;
    }
    if (p->fileName[0] == '\0') {
        DefaultStem(p->id, p->fileName);
    }
    AUDM_LOGI("[%s]check cap[%d] file name:%s, rootPath:%s", "AudioCapCheckFileName", static_cast<int>(p->id),
              p->fileName, p->rootPath);
    return true;
}

// Opens file k of the point: true when it is open.
bool OpenFile(AudioCapPoint *p, uint32_t k)
{
    if (!CheckFileName(p) || AudmCapMakeDir(p->rootPath) != 0) {
        return false;
    }
    char path[AUD_CAP_PATH_LEN * 2u + 64u];
    const char *fmt = AudioCapFormatName(p->formatIndex);
    const char *rate = AudioCapRateName(p->sampleRateIndex);
    if (p->isMultiFile != 0u) {
        (void)std::snprintf(path, sizeof(path), "%s/%s_%s_%s_%u.pcm", p->rootPath, p->fileName, fmt, rate, k);
    } else {
        (void)std::snprintf(path, sizeof(path), "%s/%s_%s_%s_%uc.pcm", p->rootPath, p->fileName, fmt, rate,
                            p->channelCount);
    }
    p->files[k] = AudCapOpenFile(path);
    AUDM_LOGI("[%s]create cap file %s", "AudioCreateFile", path);
    return p->files[k] != nullptr;
}

// Writes one block to file k, opening it first when needed; the opening block is kept.
void WriteBlock(uint32_t k, AudioCapPoint *p, const void *data, uint32_t bytes)
{
    if (p->files[k] == nullptr && !OpenFile(p, k)) {
        return;
    }
    if (bytes != 0u && std::fwrite(data, 1u, bytes, p->files[k]) == bytes) {
        ++p->writeCount;
    }
}

void CloseFile(FILE *&f)
{
    if (f != nullptr) {
        (void)std::fclose(f);
        f = nullptr;
    }
}

// Closes every open file of the point (whatever its channel count is now).
void CloseFiles(AudioCapPoint *p)
{
    if (p->framesActive.load(std::memory_order_relaxed) == 0u) {
        return;
    }
    for (FILE *&f : p->files) {
        CloseFile(f);
    }
    if (p->isMultiFile == 0u) {
        for (uint32_t i = 0; i < AUD_CAP_FMT_NUM; ++i) {
            std::free(p->buffers[i]);
            p->buffers[i] = nullptr;
            p->bufferBytes[i] = 0u;
        }
        p->writeCount = 0u;
    }
    p->framesActive.store(0u, std::memory_order_relaxed);
}

// The point's interleave buffer of a format, grown to hold bytes.
void *Buffer(AudioCapPoint *p, uint32_t fmt, uint32_t bytes)
{
    if (p->bufferBytes[fmt] < bytes) {
        void *grown = std::realloc(p->buffers[fmt], bytes);
        if (grown == nullptr) {
            return nullptr;
        }
        p->buffers[fmt] = grown;
        p->bufferBytes[fmt] = bytes;
    }
    return p->buffers[fmt];
}

void Interleave(uint8_t *out, const void *const *channels, uint32_t count, uint32_t samples, uint32_t size)
{
    for (uint32_t i = 0; i < count; ++i) {
        const auto *in = static_cast<const uint8_t *>(channels[i]);
        for (uint32_t j = 0; j < samples; ++j) {
            std::memcpy(out + (static_cast<size_t>(j) * count + i) * size, in + static_cast<size_t>(j) * size, size);
        }
    }
}

void WriteDescribed(AudioCapPoint *p, const void *const *channels)
{
    const uint32_t fmt = p->formatIndex;
    if (fmt >= AUD_CAP_FMT_NUM) {
        return;
    }
    const uint32_t size = kFormatBytes[fmt];
    const uint64_t perChannel = static_cast<uint64_t>(p->samplesPerChannel) * size;
    const uint64_t all = perChannel * p->channelCount;
    if (all > UINT32_MAX) {
        return;
    }
    if (p->isMultiFile != 0u) {
        for (uint32_t i = 0; i < p->channelCount; ++i) {
            WriteBlock(i, p, channels[i], static_cast<uint32_t>(perChannel));
        }
        return;
    }
    if (fmt != AUD_CAP_FMT_FLOAT32 && p->dataInterleaved != 0u) {
        WriteBlock(0u, p, channels[0], static_cast<uint32_t>(all));
        return;
    }
    void *buf = Buffer(p, fmt, static_cast<uint32_t>(all));
    if (buf == nullptr) {
        return;
    }
    Interleave(static_cast<uint8_t *>(buf), channels, p->channelCount, p->samplesPerChannel, size);
    WriteBlock(0u, p, buf, static_cast<uint32_t>(all));
}

}  // namespace

extern "C" {

const char *AudioGetCapRootPath(void)
{
    static char root[AUD_CAP_PATH_LEN];
    static std::once_flag once;
    std::call_once(once, [] {
        const char *cust = AudmGetCustCfgPath();
        const int n = std::snprintf(root, sizeof(root), "%s%s", cust != nullptr ? cust : "", "audpcm/");
        if (n < 0 || static_cast<size_t>(n) >= sizeof(root)) {
            IAEDebugLog(3u, __FILE__, static_cast<uint32_t>(__LINE__), "GetCapRootPath err");
        }
    });
    return root;
}

const char *AudioCapRateName(uint32_t index)
{
    return index < AUD_CAP_RATE_NUM ? kRateNames[index] : "";
}

const char *AudioCapFormatName(uint32_t index)
{
    return index < AUD_CAP_FMT_NUM ? kFormatNames[index] : "";
}

int32_t AudmCapMakeDir(const char *path)
{
    struct stat st = {};
    if (lstat(path, &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : -1;
    }
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        AUDM_LOGE("[%s]make capture directory %s failed, errno[%d]", __FUNCTION__, path, errno);
        return -1;
    }
    return 0;
}

FILE *AudCapOpenFile(const char *path)
{
    const int fd = open(path, O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        AUDM_LOGE("[%s]open capture file %s failed, errno[%d]", __FUNCTION__, path, errno);
        return nullptr;
    }
    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        (void)close(fd);
    }
    return f;
}

uint8_t AudioCapIsOpen(uint32_t point)
{
    return point <= AUD_CAP_MAX_POINT ? g_points[point].enabled.load(std::memory_order_relaxed) : 0u;
}

void AudioCapOpenTargetId(uint8_t enable, uint32_t point)
{
    AUDM_LOGI("[%s]Open Target Id %d", __FUNCTION__, static_cast<int>(point));
    if (point > AUD_CAP_MAX_POINT) {
        return;
    }
    g_points[point].enabled.store(enable != 0u ? 1u : 0u, std::memory_order_relaxed);
}

void AudioCapCloseAll(void)
{
    for (uint32_t i = 0; i < AUD_CAP_POINT_NUM; ++i) {
        if (g_points[i].enabled.exchange(0u, std::memory_order_relaxed) != 0u) {
            AUDM_LOGI("[%s]Cap Close %d", __FUNCTION__, static_cast<int>(i));
        }
    }
}

uint32_t AudioSetCapFileName(uint32_t point, const char *rootPath, const char *fileName)
{
    if (point > AUD_CAP_MAX_POINT) {
        return 1u;
    }
    AudioCapPoint *p = &g_points[point];
    const char *root = (rootPath == nullptr || rootPath[0] == '\0') ? Root() : rootPath;
    char stem[AUD_CAP_PATH_LEN];
    if (fileName == nullptr || std::strlen(fileName) <= 2u) {
        DefaultStem(point, stem);
    } else if (!CopyText(stem, fileName)) {
        return 1u;
    }
    if (std::strlen(root) >= AUD_CAP_PATH_LEN) {
        return 1u;
    }
    (void)CopyText(p->rootPath, root);
    (void)CopyText(p->fileName, stem);
    AUDM_LOGI("[%s]set cap[%d] file name:%s, rootPath:%s", __FUNCTION__, static_cast<int>(point), p->fileName,
              p->rootPath);
    return 0u;
}

int32_t AudioCapWriteRcvData(uint32_t point, uint32_t sampleRateIndex, const void *data, uint32_t byteCount)
{
    if (point > AUD_CAP_MAX_POINT) {
        return static_cast<int32_t>(point);
    }
    if (data == nullptr) {
        return 0;
    }
    AudioCapPoint *p = &g_points[point];
    if (p->enabled.load(std::memory_order_relaxed) != 0u) {
        p->sampleRateIndex = sampleRateIndex;
        p->channelCount = 1u;
        WriteBlock(0u, p, data, byteCount);
        return 0;
    }
    CloseFile(p->files[0]);
    p->writeCount = 0u;
    return 0;
}

void AudioCapWriteFrames(uint32_t point, const AudioCapFrameDesc *desc, uint32_t channelCount,
                         const void *const *channels)
{
    if (point > AUD_CAP_MAX_POINT || desc == nullptr || channels == nullptr || channelCount == 0u ||
        channelCount > AUD_CAP_MAX_CHANNELS) {
        return;
    }
    for (uint32_t i = 0; i < channelCount; ++i) {
        if (channels[i] == nullptr) {
            return;
        }
    }
    AudioCapPoint *p = &g_points[point];
    if (p->enabled.load(std::memory_order_relaxed) == 0u) {
        CloseFiles(p);
        return;
    }
    p->framesActive.store(1u, std::memory_order_relaxed);
    p->sampleRateIndex = desc->sampleRateIndex;
    p->formatIndex = desc->formatIndex;
    p->samplesPerChannel = desc->samplesPerChannel;
    p->isMultiFile = desc->isMultiFile;
    p->dataInterleaved = desc->dataInterleaved;
    p->channelCount = channelCount;
    WriteDescribed(p, channels);
}

int32_t AudioCapWriteData(uint32_t point, const AudioCapFrameDesc *desc, uint32_t channelCount, ...)
{
    if (point > AUD_CAP_MAX_POINT || desc == nullptr || channelCount > AUD_CAP_MAX_CHANNELS) {
        return 0;
    }
    const void *channels[AUD_CAP_MAX_CHANNELS] = {};
    va_list args;
    va_start(args, channelCount);
    for (uint32_t i = 0; i < channelCount; ++i) {
        channels[i] = va_arg(args, const void *);
    }
    va_end(args);
    AudioCapWriteFrames(point, desc, channelCount, channels);
    return 0;
}

AudioCapPoint *AudioCapGetPoint(uint32_t point)
{
    return point <= AUD_CAP_MAX_POINT ? &g_points[point] : nullptr;
}

const char *AudioCapGetPointName(uint32_t point)
{
    return point <= AUD_CAP_MAX_POINT ? kPointNames[point] : " ";
}

}  // extern "C"
