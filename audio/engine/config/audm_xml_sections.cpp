// The readers of the engine's own sections: terminal, CPUs and tasks, queues, codecs, network
// adaptation, small switches and model files. No value stops a reader: a value that does not
// convert takes the field's default, a bad structure skips the element or the rest of its section.
#include <cstring>

#include "audm_log.h"
#include "audm_xml_internal.h"
#include "vyra_audio_common.h"

namespace audm_xml {
namespace {

using Child = AudXmlNode *;

// The sibling step sits in the for header, so a `continue` in the body still moves on to the next
// child. Elements are visited in document order, and where a reader simply assigns, the last of
// several children with the same name wins.
#define FOR_EACH_CHILD(child, node) \
    for (Child child = AudioGetXmlChildNode(node); (child) != nullptr; (child) = AudioGetXmlNextNode(child))

// Shared by ReadCpu0 and ReadCpu1, which differ only in the record they pass. The checks for
// children, for the id attribute and for its length all come before the first write, so a section
// that fails one leaves the whole record as it was, even when the other values are good.
void ReadCpu(AudXmlNode *node, AudmCpuCfg &cpu)
{
    if (AudioGetXmlChildNode(node) == nullptr) {
        AUDM_CHECK_PTR_LOG("propNodePtr");
        return;
    }
    const char *id = AudioGetNodeAttr(node, "id");
    if (id == nullptr) {
        AUDM_CHECK_PTR_LOG("szKey");
        return;
    }
    // Counting one character past the limit tells an id that just fits from one that is too long:
    // exactly AUDM_CPU_ID_LEN characters gives that length and passes, anything longer gives
    // AUDM_CPU_ID_LEN + 1 and is refused.
    size_t len = strnlen(id, AUDM_CPU_ID_LEN + 1u);
    if (len > AUDM_CPU_ID_LEN) {
        AUDM_LOGE("[%s]XmlParseCpu memcpy_s failed, %d.\n", __FUNCTION__, -1);
        return;
    }
    // The copy below brings no terminator, so the fill is what ends a shorter id and removes the
    // tail of a longer one from an earlier read.
    std::memset(cpu.id, 0, sizeof(cpu.id));
    std::memcpy(cpu.id, id, len);
    cpu.cpuId = AudHexStrToInt32(id);
    // Inside this function the local type hides the namespace's Flag() converter. The values go
    // through NodeDec instead, so they are stored as whole decimals and not reduced to 0 or 1: a
    // child "ai" holding 2 stores 2.
    struct Flag {
        const char *name;
        int32_t AudmCpuCfg::*field;
    };
    static const Flag kFlags[] = {
        {"ai", &AudmCpuCfg::ai},
        {"ao", &AudmCpuCfg::ao},
        {"xpu", &AudmCpuCfg::xpu},
        {"dec", &AudmCpuCfg::dec},
        {"am", &AudmCpuCfg::am},
        {"maec", &AudmCpuCfg::maec},
        {"sdlocn", &AudmCpuCfg::sdlocn},
        {"masterctrl", &AudmCpuCfg::masterctrl},
        {"slavectrl", &AudmCpuCfg::slavectrl},
        {"codec", &AudmCpuCfg::codec},
        {"preproc", &AudmCpuCfg::preproc},
        {"monitor", &AudmCpuCfg::monitor},
        {"debug", &AudmCpuCfg::debug},
        {"ultraSound", &AudmCpuCfg::ultraSound},
        {"fmqUp", &AudmCpuCfg::fmqUp},
        {"fmqDown", &AudmCpuCfg::fmqDown},
        {"fmqSubmix", &AudmCpuCfg::fmqSubmix},
        {"fmqHdmiIn", &AudmCpuCfg::fmqHdmiIn},
        {"wakeUp", &AudmCpuCfg::wakeUp},
    };
    // Only the id was cleared above. A switch with no child in the section keeps the value it had
    // before.
    FOR_EACH_CHILD(child, node)
    {
        for (const Flag &f : kFlags) {
            if (NameIs(child, f.name)) {
                cpu.*f.field = NodeDec(child);
            }
        }
    }
}

}  // namespace

// Each row ties an element name to a member of the record and to its conversion: rows marked hex
// go through AudHexStrToInt32, the rest through Dec. A new plain setting needs only a new row.
void ReadDevice(AudXmlNode *node)
{
    struct Field {
        const char *name;
        int32_t AudmXmlCfg::*field;
        bool hex;
    };
    static const Field kFields[] = {
        {"terminaltype", &AudmXmlCfg::terminalType, false}, {"localcpu", &AudmXmlCfg::localCpu, true},
        {"mastercpu", &AudmXmlCfg::masterCpu, true},        {"codeccpu", &AudmXmlCfg::codecCpu, true},
        {"cpu", &AudmXmlCfg::cpuNum, false},                {"slavenum", &AudmXmlCfg::slaveNum, false},
        {"sclient", &AudmXmlCfg::sclient, false},           {"softType", &AudmXmlCfg::softType, false},
        {"apaRunMode", &AudmXmlCfg::apaRunMode, false},     {"isCorvalink", &AudmXmlCfg::isCorvalink, false},
        {"sampleRate", &AudmXmlCfg::sampleRate, false},     {"frameLen", &AudmXmlCfg::frameLen, false},
    };
    FOR_EACH_CHILD(child, node)
    {
        const char *text = AudioGetNodeText(child);
        // An element without text leaves its field alone, whereas text that is present but not a
        // whole number makes Dec store 0.
        if (text == nullptr) {
            continue;
        }
        for (const Field &f : kFields) {
            if (NameIs(child, f.name)) {
                Cfg().*f.field = f.hex ? AudHexStrToInt32(text) : Dec(text);
            }
        }
    }
}

void ReadOpsInfo(AudXmlNode *node)
{
    AudmXmlCfg &cfg = Cfg();
    FOR_EACH_CHILD(child, node)
    {
        if (NameIs(child, "oncpuid")) {
            cfg.onCpuId = AudHexStrToInt32(AudioGetNodeText(child));
        } else if (NameIs(child, "uacsendname") || NameIs(child, "uacrcvname")) {
            // Both names share this branch because they have the same length limit; the second
            // name test only picks the destination. A name that does not fit is logged, the field
            // keeps its old text and the walk goes on.
            char *dst = NameIs(child, "uacsendname") ? cfg.uacSendName : cfg.uacRcvName;
            if (!CopyText(dst, AUDM_UAC_NAME_LEN, AudioGetNodeText(child))) {
                AUDM_LOGE("[%s]XmlParseCodec memcpy_s failed, %d.\n", __FUNCTION__, -1);
            }
        } else if (NameIs(child, "uacdriver")) {
            cfg.uacDriver = NodeDec(child);
        } else if (NameIs(child, "uacout")) {
            cfg.uacOut = NodeDec(child);
        }
    }
}

// The layout is positional: "num" has to be the first child, and the items are looked for only
// after it. With another first child, or a count out of range, nothing in the record changes.
void ReadDspCapacity(AudXmlNode *node)
{
    Child first = AudioGetXmlChildNode(node);
    if (first == nullptr || !NameIs(first, "num")) {
        return;
    }
    int32_t num = NodeDec(first);
    if (num < 0 || num > static_cast<int32_t>(AUDM_DSP_ITEM_NUM)) {
        return;
    }
    AudmDspItemCfg &dsp = Cfg().dsp;
    // This is the count the file declares, not the number of items read. The loop below is bounded
    // by the array size alone, so a "num" of 1 followed by three items stores 1 here and still
    // fills slots 0 to 2.
    dsp.dspItemNum = num;
    uint32_t index = 0;
    for (Child item = AudioGetXmlNextNode(first); item != nullptr && index < AUDM_DSP_ITEM_NUM;
         item = AudioGetXmlNextNode(item)) {
        // Other elements are passed over without using up a slot: the children num, note, item,
        // item fill slots 0 and 1.
        if (!NameIs(item, "item")) {
            continue;
        }
        // The slot is not cleared first, so whatever the item leaves out keeps its earlier value.
        AudmDspItem &d = dsp.dspItems[index++];
        FOR_EACH_CHILD(child, item)
        {
            char *text = NameIs(child, "name") ? d.name : NameIs(child, "entry") ? d.entry
                                                      : NameIs(child, "libfile") ? d.libFile : nullptr;
            if (text != nullptr) {
                if (!CopyText(text, AUDM_DSP_TEXT_LEN, AudioGetNodeText(child))) {
                    AUDM_LOGE("[%s]XmlParseDspItem failed, %d.\n", __FUNCTION__, -1);
                }
                continue;
            }
            uint8_t *flag = NameIs(child, "ana")   ? &d.ana
                            : NameIs(child, "dsa") ? &d.dsa
                            : NameIs(child, "hp")  ? &d.hp
                            : NameIs(child, "srp") ? &d.srp
                            : NameIs(child, "fft") ? &d.fft
                            : NameIs(child, "aie") ? &d.aie
                                                   : nullptr;
            if (flag != nullptr) {
                *flag = Flag(AudioGetNodeText(child));
            }
        }
    }
}

// Every task is first set to no affinity, so a second read does not inherit cores from the first,
// and tasks the section does not name end up unbound.
void ReadTaskAffinity(AudXmlNode *node)
{
    AudmXmlCfg &cfg = Cfg();
    for (int32_t &core : cfg.taskAffinity) {
        core = AUDM_TASK_NO_AFFINITY;
    }
    struct Short {
        const char *name;
        uint32_t taskId;
    };
    // The number is used directly as the index into taskAffinity, so "ai" holding 2 sets
    // taskAffinity[4] to 2. The array must reach the largest id here, 27. The ids have gaps, so a
    // position in this list says nothing about the task.
    static const Short kShort[] = {{"ai", 4},      {"ao", 5},   {"dec", 6}, {"maec", 7}, {"am", 8},
                                   {"cap", 9},     {"sdlocn", 10}, {"swh", 12}, {"mix", 13}, {"xpu", 27}};
    FOR_EACH_CHILD(child, node)
    {
        for (const Short &s : kShort) {
            if (NameIs(child, s.name)) {
                cfg.taskAffinity[s.taskId] = NodeDec(child);
            }
        }
    }
}

// The section counts only when its switch attribute is exactly "on". A missing attribute or "ON"
// leaves the queues and the record untouched.
void ReadSlaveQueue(AudXmlNode *node)
{
    const char *on = AudioGetNodeAttr(node, "switch");
    if (on == nullptr || std::strcmp(on, "on") != 0) {
        return;
    }
    FOR_EACH_CHILD(child, node)
    {
        if (!NameIs(child, "queue")) {
            continue;
        }
        const char *name = AudioGetNodeAttr(child, "name");
        int32_t size = AttrDec(child, "size");
        uint32_t id = QueueIdByName(name);
        // This test both skips a name that matches no queue and keeps the index into queueNodeNum
        // in range. Only this element is dropped; later queues are still read.
        if (id >= AUDM_QUEUE_NUM) {
            continue;
        }
        // A refusal is logged and nothing more: queueNodeNum receives the requested size whether
        // or not the queue layer took it.
        int32_t ret = AudsSetQueNodeNum(id, static_cast<uint32_t>(size));
        if (ret != 0) {
            AUDM_LOGE("[%s]set que [%s] node num [%d] error\n", __FUNCTION__, name, static_cast<int>(size));
        }
        Cfg().queueNodeNum[id] = size;
    }
}

void ReadCodec(AudXmlNode *node)
{
    // A library file name of at most 29 characters.
    const uint32_t kCodecIdTextLen = 30u;
    // A name's position selects its entry in Cfg().codecs, so "opus" belongs to codecs[4].
    // Reordering this list would move settings to other codecs.
    static const char *const kNames[AUDM_CODEC_NUM] = {"g711", "g722", "g7221c", "aac_ld", "opus", "g729a", "g719"};
    FOR_EACH_CHILD(child, node)
    {
        for (uint32_t i = 0; i < AUDM_CODEC_NUM; ++i) {
            if (!NameIs(child, kNames[i])) {
                continue;
            }
            const char *id = AudioGetNodeAttr(child, "id");
            if (id == nullptr) {
                AUDM_LOGE("[%s]XmlParseCodec failed, %d.\n", __FUNCTION__, 1);
                // A bad id ends the whole section, not just this codec. If g722 comes second and
                // has no id, g711 keeps what was read and the codecs after g722 are not looked at.
                return;
            }
            AudmCodecCfg &codec = Cfg().codecs[i];
            if (!CopyText(codec.libFile, kCodecIdTextLen, id)) {
                AUDM_LOGE("[%s]XmlParseCodec failed, %d.\n", __FUNCTION__, -1);
                return;
            }
            // Written only once the file name is in place, so a refused name does not change
            // enable either.
            codec.enable = NodeDec(child);
        }
    }
}

void ReadNetAdapt(AudXmlNode *node)
{
    AudmXmlCfg &cfg = Cfg();
    FOR_EACH_CHILD(child, node)
    {
        uint8_t *flag = NameIs(child, "netate")   ? &cfg.netate
                        : NameIs(child, "fecv20") ? &cfg.fecv20
                        : NameIs(child, "fecv30") ? &cfg.fecv30
                        : NameIs(child, "aiplc")  ? &cfg.aiplc
                                                  : nullptr;
        if (flag != nullptr) {
            *flag = Flag(AudioGetNodeText(child));
        }
    }
}

void ReadCpu0(AudXmlNode *node) { ReadCpu(node, Cfg().cpuCfg[0]); }
void ReadCpu1(AudXmlNode *node) { ReadCpu(node, Cfg().cpuCfg[1]); }

// Both limits start from 0 on each read. The 15 applies only when "max" is present but does not
// convert; a section with no "max" leaves the maximum at 0.
void ReadVolume(AudXmlNode *node)
{
    AudmXmlCfg &cfg = Cfg();
    cfg.volumeMin = 0;
    cfg.volumeMax = 0;
    FOR_EACH_CHILD(child, node)
    {
        if (NameIs(child, "min")) {
            cfg.volumeMin = NodeDec(child, 0);
        } else if (NameIs(child, "max")) {
            cfg.volumeMax = NodeDec(child, 15);
        }
    }
}

// For this and the next three sections the value is the text of the section element itself, with
// no children involved.
void ReadKalman(AudXmlNode *node) { Cfg().kalman = NodeDec(node); }
void ReadStereoMicSwitch(AudXmlNode *node) { Cfg().stereoMicSwitch = NodeDec(node); }
void ReadBindCore(AudXmlNode *node) { Cfg().bindCore = NodeDec(node); }
void ReadMuteMode(AudXmlNode *node) { Cfg().muteMode = NodeDec(node); }

void ReadDnn(AudXmlNode *node)
{
    struct Field {
        const char *name;
        int32_t AudmDnnCfg::*field;
    };
    static const Field kFields[] = {{"support", &AudmDnnCfg::support},       {"use32ms", &AudmDnnCfg::use32ms},
                                    {"aeckl", &AudmDnnCfg::aeckl},           {"dnnres", &AudmDnnCfg::dnnres},
                                    {"dnndenoise", &AudmDnnCfg::dnndenoise}, {"dnndereverb", &AudmDnnCfg::dnndereverb},
                                    {"dnsOffRate", &AudmDnnCfg::dnsOffRate}};
    FOR_EACH_CHILD(child, node)
    {
        for (const Field &f : kFields) {
            if (NameIs(child, f.name)) {
                Cfg().dnn.*f.field = NodeDec(child);
            }
        }
    }
}

void ReadSaveLog(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("node");
        return;
    }
    AudmSaveLogCfg &log = Cfg().saveLog;
    // Clearing comes after the null check, so a null node keeps the old settings. It also means a
    // rcvName that is missing or too long ends as an empty name, not as the previous one.
    std::memset(&log, 0, sizeof(log));
    log.slaveCpu = AttrDec(node, "slaveCpu");
    const char *name = AudioGetNodeAttr(node, "rcvName");
    if (name != nullptr) {
        (void)CopyText(log.rcvName, AUDM_SAVELOG_NAME_LEN, name);
    }
}

void ReadWaterMark(AudXmlNode *node)
{
    FOR_EACH_CHILD(child, node)
    {
        if (NameIs(child, "enable")) {
            Cfg().waterMarkEnable = NodeDec(child);
        }
    }
}

void ReadAux(AudXmlNode *node)
{
    FOR_EACH_CHILD(child, node)
    {
        if (NameIs(child, "apaenable")) {
            Cfg().apaEnable = NodeDec(child);
        }
    }
}

// The enable value is the element's own text and the others are its attributes. All four fields
// are written on each call, so a missing attribute replaces an earlier value instead of keeping
// it.
void ReadFagc(AudXmlNode *node)
{
    AudmFagcCfg &fagc = Cfg().fagc;
    fagc.enable = Flag(AudioGetNodeText(node));
    fagc.limit = Flag(AudioGetNodeAttr(node, "limit"));
    fagc.target = AttrDec(node, "target");
    fagc.compressGain = AttrDec(node, "compressGain");
}

void ReadAlgorithmCfg(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("node");
        return;
    }
    SideTables &side = Side();
    struct Model {
        const char *child;
        const char *attr;
        char *dst;
    };
    // "aidrb" has two rows, so one element fills maecModel[2] from modefileEx and maecModel[3]
    // from modefile. The paths go to the side tables, not into the configuration record.
    const Model kModels[] = {
        {"aires", "modefile", side.maecModel[0]},  {"aidns", "modefile", side.maecModel[1]},
        {"aidrb", "modefileEx", side.maecModel[2]}, {"aidrb", "modefile", side.maecModel[3]},
        {"mosfft", "modefile", side.mosModel[0]},  {"mossig", "modefile", side.mosModel[1]},
        {"mosbak", "modefile", side.mosModel[2]},
    };
    FOR_EACH_CHILD(child, node)
    {
        // The search must not stop at the first match, or the second "aidrb" row would never be
        // reached.
        for (const Model &m : kModels) {
            if (!NameIs(child, m.child)) {
                continue;
            }
            // A missing or overlong path ends the section, and row order matters here: an "aidrb"
            // without modefileEx returns before its modefile is read. Paths copied earlier stay.
            if (!CopyText(m.dst, AUDM_PATH_LEN, AudioGetNodeAttr(child, m.attr))) {
                AUDM_LOGE("[%s]XmlParseMaecAlogrithmCfg failed, %s.\n", __FUNCTION__, m.attr);
                return;
            }
        }
    }
}

}  // namespace audm_xml
