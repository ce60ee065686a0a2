// What AUDMCTRL loads from files: a prompt-tone file for the codec CPU, and the codec libraries
// the XML enables (see audm_ctrl.h).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_ctrl.h"
#include "audm_dynlib.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"
#include "auds_compound.h"
#include "vyra_os_file.h"

namespace {

constexpr uint32_t kPathLen = 256;

struct FlashInfo {
    uint32_t toneId;
    char path[kPathLen];
};
static_assert(sizeof(FlashInfo) == AUDM_FLASH_INFO_LEN, "prompt-tone request");


// A path names a file when its normalised form exists.
bool Resolve(const char *path, char *out, int size)
{
    return OsRelPath(path, out, size) == 0 && OsAccess(out, 0) == 0;
}

struct CodecRow {
    uint32_t index;
    const char *key;
    uint32_t errCode;
};
const CodecRow kCodecRows[] = {
    {AUDM_CODEC_G711, "g711", 10501},   {AUDM_CODEC_G722, "g722", 10502}, {AUDM_CODEC_G7221C, "g7221c", 10503},
    {AUDM_CODEC_AAC_LD, "aac_ld", 10504}, {AUDM_CODEC_OPUS, "opus", 10505}, {AUDM_CODEC_G729A, "g729a", 10506},
    {AUDM_CODEC_G719, "g719", 10507},
};

// The folder this library was loaded from, with its trailing '/': the codec libraries are
// installed beside the engine.
bool EngineFolder(char *out, size_t size)
{
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void *>(&AudmLoadDynLibCodec), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const char *slash = strrchr(info.dli_fname, '/');
    const size_t len = slash != nullptr ? static_cast<size_t>(slash - info.dli_fname) + 1u : 0u;
    if (len + 1u > size) {
        return false;
    }
    memcpy(out, info.dli_fname, len);
    out[len] = '\0';
    return true;
}

}  // namespace

extern "C" int32_t AudmLoadFlash(const AudSerMsg *msg)
{
    const auto *info = msg != nullptr ? static_cast<const FlashInfo *>(AudSerMsgGetData(msg, sizeof(FlashInfo)))
                                      : nullptr;
    if (info == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudmLoadFlash", "fileInfoPtr");
        return 1;
    }
    // The path comes from a message: it must end inside its field.
    const size_t pathLen = strnlen(info->path, kPathLen);
    if (pathLen == kPathLen) {
        AUDM_LOGE("[%s]compound file path not terminated", __FUNCTION__);
        return -1;
    }
    const char *slash = strrchr(info->path, '/');
    if (slash == nullptr || strlen(slash + 1) > AUDM_FLASH_NAME_MAX) {
        AUDM_LOGE("[%s]Invalid compound file name:%s", __FUNCTION__, info->path);
        return -1;
    }
    const char *name = slash + 1;
    char path[kPathLen * 2];
    if (!Resolve(info->path, path, sizeof(path))) {
        char fallback[kPathLen * 2];
        const char *model = AudmGetModelCfgPath();
        const int n = snprintf(fallback, sizeof(fallback), "%saudio/raw/%s", model != nullptr ? model : "", name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(fallback) || !Resolve(fallback, path, sizeof(path))) {
            AUDM_LOGE("Invalid compound file path:%s", n < 0 ? "" : fallback);
            return -1;
        }
    }
    FILE *fp = OsFopen(path, "rb");
    if (fp == nullptr) {
        AUDM_LOGE("Open file(name:***) fail");
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudmLoadFlash", "filePtr");
        return -1;
    }
    OsStat st = {};
    if (OsGetStat(path, &st) != 0 || st.size <= 0 || st.size > static_cast<int64_t>(AUDM_FLASH_FILE_MAX)) {
        AUDM_LOGE("[%s]compound file size[%llu] refused", __FUNCTION__, static_cast<unsigned long long>(st.size));
        (void)OsFclose(fp);
        return -1;
    }
    const uint32_t size = static_cast<uint32_t>(st.size);
    auto *block = static_cast<uint8_t *>(AudmMallocEx(size + AUDM_FLASH_HEAD_LEN, __FILE__, __LINE__));
    if (block == nullptr) {
        (void)OsFclose(fp);
        return -1;
    }
    memset(block, 0, size + AUDM_FLASH_HEAD_LEN);
    if (OsFread(block + AUDM_FLASH_HEAD_LEN, 1u, size, fp) != size) {
        AudmFreeEx(block, __FILE__, __LINE__);
        (void)OsFclose(fp);
        return AUDM_FLASH_ERR_SHORT_READ;
    }
    AudFlashFrameHead head = {};
    head.toneId = info->toneId;
    head.fileSize = size;
    head.nameLen = static_cast<uint32_t>(strlen(name));
    memcpy(head.name, name, head.nameLen);
    memcpy(block, &head, sizeof(head));
    AudSerMsg out = {};
    out.uwMsgID = AUD_MSG_FLASH_DATA;
    out.sdwParam1 = reinterpret_cast<intptr_t>(block);
    out.sdwParam2 = static_cast<int32_t>(size + AUDM_FLASH_HEAD_LEN);
    // The bus copies the block on sending.
    const uint32_t ret = AudmMscTransferDataMsg2CodecCpu(&out);
    (void)OsFclose(fp);
    AudmFreeEx(block, __FILE__, __LINE__);
    return static_cast<int32_t>(ret);
}

extern "C" void AudmLoadDynLibCodec(void)
{
    AUDM_LOGI("[%s]Audm Load Dyn lib Path:*** .", __FUNCTION__);
    char dir[AUDM_DYNLIB_NAME_LEN];
    if (!EngineFolder(dir, sizeof(dir))) {
        dir[0] = '\0';
    }
    const AudmXmlCfg *xml = AudmGetXmlCfg();
    const size_t rows = sizeof(kCodecRows) / sizeof(kCodecRows[0]);
    for (size_t i = 0; i < rows; ++i) {
        const CodecRow &row = kCodecRows[i];
        const AudmCodecCfg &codec = xml->codecs[row.index];
        if (codec.enable == 0) {
            continue;
        }
        const int32_t ret = AudmDynLibLoadCodec(dir, codec.libFile);
        if (ret != 0) {
            AudmErrCodeLog(row.errCode, __FILE__, __LINE__, "Audm Load %s Failed[0x%x].", row.key,
                           static_cast<unsigned>(ret));
        }
        if (i + 1u == rows) {
            AUDM_LOGI("[%s]Audm Load %s OK[0x%x].", __FUNCTION__, row.key, static_cast<unsigned>(ret));
        }
    }
}
