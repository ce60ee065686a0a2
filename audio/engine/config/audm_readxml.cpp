// The engine XML file: where it is, its root, the order its sections are read in, and the
// accessors of the record it fills.
#include <cstdio>
#include <cstring>

#include "audm_dev_caps_internal.h"
#include "audm_log.h"
#include "audm_xml_internal.h"
#include "vyra_audio_common.h"
#include "vyra_om_cust_util.h"

namespace audm_xml {
namespace {

AudmXmlCfg MakeCfg()
{
    AudmXmlCfg cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.sampleRate = AUDM_SAMPLE_RATE_DEFAULT;
    return cfg;
}

AudmXmlCfg g_cfg = MakeCfg();
SideTables g_side;

const char kXmlFile[] = "audio/vyraui_audiocfg.xml";
const char kRootName[] = "audiocfg";

struct Section {
    const char *name;
    void (*read)(AudXmlNode *node);
};

// In lookup order.
const Section kSections[] = {
    {"device", ReadDevice},
    {"opsInfo", ReadOpsInfo},
    {"dspcapacity", ReadDspCapacity},
    {"taskaffinity", ReadTaskAffinity},
    {"slavequeue", ReadSlaveQueue},
    {"codec", ReadCodec},
    {"netadapt", ReadNetAdapt},
    {"cpu0", ReadCpu0},
    {"cpu1", ReadCpu1},
    {"sdlocn", ReadSdlocn},
    {"volume", ReadVolume},
    {"beamform", ReadBeamForm},
    {"kalman", ReadKalman},
    {"stereomicswitch", ReadStereoMicSwitch},
    {"bindcore", ReadBindCore},
    {"mutemode", ReadMuteMode},
    {"dnn", ReadDnn},
    {"audio_device_capacity", AudioXmlParseDeviceCapacity},
    {"savelog", ReadSaveLog},
    {"fence", ReadFence},
    {"watermark", ReadWaterMark},
    {"apa", ReadApa},
    {"aimix", ReadAiMix},
    {"mixstrategy", ReadMixStrategy},
    {"algorithmcfg", ReadAlgorithmCfg},
    {"eqparam", ReadEqParam},
    {"aoAns", ReadAoAns},
    {"aoAnsEq", ReadAoAnsEq},
    {"fagc", ReadFagc},
    {"aux", ReadAux},
};

int32_t ReadTerminalInfo(AudXmlNode *root)
{
    if (root == nullptr) {
        AUDM_CHECK_PTR_LOG("curNode");
        return -1;
    }
    for (AudXmlNode *node = AudioGetXmlChildNode(root); node != nullptr; node = AudioGetXmlNextNode(node)) {
        const char *name = AudioGetNodeName(node);
        for (const Section &s : kSections) {
            if (name != nullptr && std::strcmp(s.name, name) == 0) {
                s.read(node);
                break;
            }
        }
    }
    return 0;
}

// The directories and file path from the O&M configuration client.
bool XmlPathFromOm()
{
    AudOmConfigPathInit(g_side.custDir, g_side.modelDir, AUDM_PATH_LEN);
    int n = snprintf(g_side.xmlPath, AUDM_PATH_LEN, "%s%s", g_side.custDir, kXmlFile);
    if (n < 0 || static_cast<size_t>(n) >= AUDM_PATH_LEN) {
        AUDM_LOGE("[%s]get xml path func fail to use snprintf_s", __FUNCTION__);
        return false;
    }
    return true;
}

bool FormatDir(char *dst, const char *fmt, const char *dir, const char *file)
{
    int n = file != nullptr ? snprintf(dst, AUDM_PATH_LEN, fmt, dir, file) : snprintf(dst, AUDM_PATH_LEN, fmt, dir);
    return n >= 0 && static_cast<size_t>(n) < AUDM_PATH_LEN;
}

}  // namespace

AudmXmlCfg &Cfg() { return g_cfg; }
SideTables &Side() { return g_side; }

int32_t Dec(const char *text, int32_t def) { return AudioStrToInt(text, def); }
uint8_t Flag(const char *text) { return AudioStrToInt(text, 0) != 0 ? 1u : 0u; }
float Float(const char *text) { return AudioStrTofloat(text, 0.0f); }

bool CopyText(char *dst, uint32_t size, const char *text)
{
    if (text == nullptr) {
        return false;
    }
    size_t len = strnlen(text, size);
    if (len >= size) {
        return false;
    }
    std::memcpy(dst, text, len + 1u);
    return true;
}

int32_t NodeDec(AudXmlNode *node, int32_t def) { return Dec(AudioGetNodeText(node), def); }
int32_t AttrDec(AudXmlNode *node, const char *name, int32_t def) { return Dec(AudioGetNodeAttr(node, name), def); }

bool NameIs(AudXmlNode *node, const char *name)
{
    const char *n = AudioGetNodeName(node);
    return n != nullptr && std::strcmp(n, name) == 0;
}

uint32_t QueueIdByName(const char *name)
{
    return AudsGetQueIdByName(name);
}

}  // namespace audm_xml

using audm_xml::Cfg;
using audm_xml::Side;

bool AudmNormaliseCfgDir(char *buf, uint32_t size, const char *text)
{
    if (buf == nullptr || text == nullptr || size < 2u) {
        return false;
    }
    int n = snprintf(buf, size, "%s", text);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    size_t len = static_cast<size_t>(n);
    while (len > 0 && buf[len - 1u] == '\n') {
        buf[--len] = '\0';
    }
    for (size_t i = 0; i < len; ++i) {
        if (buf[i] == '\\') {
            buf[i] = '/';
        }
    }
    if ((len == 0 || buf[len - 1u] != '/') && len + 1u < size) {
        buf[len] = '/';
        buf[len + 1u] = '\0';
    }
    return true;
}

void AudOmConfigPathInit(char *custDir, char *modelDir, uint32_t size)
{
    struct Want {
        char *buf;
        uint32_t pathType;
        const char *failText;
    };
    const Want wants[] = {{modelDir, 1u, "[%s]fail to get om non model cfg path"},
                          {custDir, 0u, "[%s]fail to get om cust cfg path"}};
    for (const Want &w : wants) {
        if (w.buf == nullptr) {
            continue;
        }
        // An empty directory is none: the file would be looked for at the file system's root.
        const char *path = VyraOmCustUtilGetCfgPath(w.pathType);
        if (path == nullptr || path[0] == '\0') {
            AUDM_LOGE("[%s]fail to get cfg path", __FUNCTION__);
            AUDM_LOGE(w.failText, __FUNCTION__);
            continue;
        }
        char tmp[AUDM_PATH_LEN];
        uint32_t bound = size < AUDM_PATH_LEN ? size : AUDM_PATH_LEN;
        if (!AudmNormaliseCfgDir(tmp, bound, path)) {
            AUDM_LOGE("[%s]get xml path func fail to use snprintf_s", __FUNCTION__);
            AUDM_LOGE(w.failText, __FUNCTION__);
            continue;
        }
        std::memcpy(w.buf, tmp, std::strlen(tmp) + 1u);
    }
}

int32_t AudmReadXmlRoot(AudXmlNode *root)
{
    if (root == nullptr) {
        printf("[vyra_audio_server][ERROR] audio xml Parse empty document.\r");
        return -1;
    }
    const char *name = AudioGetNodeName(root);
    if (name == nullptr || std::strcmp(name, audm_xml::kRootName) != 0) {
        printf("[vyra_audio_server][ERROR] document of the wrong type, root node = %s\r\n",
               name != nullptr ? name : "");
        return -1;
    }
    printf("[vyra_audio_server][INFO] AudmReadTerminalInfo curNode name %s \r\n", name);
    return audm_xml::ReadTerminalInfo(root) == 0 ? 0 : -1;
}

int32_t AudmReadXml(const char *dir)
{
    audm_xml::SideTables &side = Side();
    if (dir != nullptr) {
        // The directories end with '/' as the O&M ones do: their readers (the sound-device
        // layer's files, the capture folder) put a file name straight behind them, so a caller's
        // folder given without the slash would send them to a sibling path.
        if (!AudmNormaliseCfgDir(side.custDir, AUDM_PATH_LEN, dir)) {
            AUDM_LOGE("[%s][audio init cust xml path err.", __FUNCTION__);
        }
        if (!AudmNormaliseCfgDir(side.modelDir, AUDM_PATH_LEN, dir)) {
            AUDM_LOGE("[%s][audio init model cust xml path err.", __FUNCTION__);
        }
        if (!audm_xml::FormatDir(side.xmlPath, "%s/%s", dir, audm_xml::kXmlFile)) {
            AUDM_LOGE("[%s][audio init cur xml path err.", __FUNCTION__);
        }
    } else if (!audm_xml::XmlPathFromOm()) {
        printf("[vyra_audio_server][ERROR] audio xml read :load xml path failed.\r");
        return -1;
    }
    AudXmlDoc *doc = AudioCreateXmlDocument();
    if (doc == nullptr) {
        printf("[vyra_audio_server][ERROR] audio xml Parse empty document.\r");
        return -1;
    }
    int32_t ret = AudmReadXmlRoot(AudioGetXmlRoot(doc, side.xmlPath));
    AudioDeleteXmlDocument(doc);
    return ret;
}

void AudmXmlClear()
{
    Cfg() = audm_xml::MakeCfg();
    std::memset(&Side(), 0, sizeof(audm_xml::SideTables));
    audm_xml::ClearApaTables();
    AudmDevCapsClear();
}

const AudmXmlCfg *AudmGetXmlCfg(void) { return &Cfg(); }
AudmXmlCfg *AudmXmlLoaderCfg(void) { return &Cfg(); }

void AudmXmlSetDefaultVolumeRange(int32_t volumeMin, int32_t volumeMax)
{
    Cfg().volumeMin = volumeMin;
    Cfg().volumeMax = volumeMax;
}

int32_t AudmCopyXmlCfg(AudmXmlCfg *dst)
{
    if (dst == nullptr) {
        return -1;
    }
    std::memcpy(dst, &Cfg(), sizeof(AudmXmlCfg));
    return 0;
}

const AudmCpuCfg *AudmGetCpuCfg(int32_t cpuId)
{
    if (cpuId == -1) {
        return nullptr;
    }
    for (const AudmCpuCfg &cpu : Cfg().cpuCfg) {
        if (cpu.cpuId == cpuId) {
            return &cpu;
        }
    }
    return nullptr;
}

const AudmCpuCfg *AudmGetLocalCpuCfg(void) { return AudmGetCpuCfg(Cfg().localCpu); }

int32_t AudmLocalCpuHasDecoder(void)
{
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    return cpu != nullptr ? cpu->dec : 0;
}

int32_t AudmGetTaskAffinityId(uint32_t taskId)
{
    return taskId < AUDM_TASK_NUM ? Cfg().taskAffinity[taskId] : AUDM_TASK_NO_AFFINITY;
}

int32_t AudmGetBindCoreEnable(void) { return Cfg().bindCore; }
int32_t AudmGetMuteMode(void) { return Cfg().muteMode; }
int32_t AudmGetWaterMarkEnable(void) { return Cfg().waterMarkEnable; }
const int32_t *AudmGetAuxApaEnable(void) { return &Cfg().apaEnable; }
const AudmDnnCfg *AudmGetDnnOptions(void) { return &Cfg().dnn; }
const AudmFagcCfg *AudmGetFagcCfg(void) { return &Cfg().fagc; }
const AudmDspItemCfg *AudmGetDspItemCfg(void) { return &Cfg().dsp; }
const char *AudmGetCustCfgPath(void) { return Side().custDir; }
const char *AudmGetModelCfgPath(void) { return Side().modelDir[0] != '\0' ? Side().modelDir : nullptr; }

const char *AudmGetMaecModelFile(uint32_t index)
{
    return index < AUDM_MAEC_MODEL_NUM && Side().maecModel[index][0] != '\0' ? Side().maecModel[index] : nullptr;
}

const char *AudmGetMosModelFile(uint32_t index)
{
    return index < AUDM_MOS_MODEL_NUM && Side().mosModel[index][0] != '\0' ? Side().mosModel[index] : nullptr;
}
