// The readers of the voice-processing sections: echo-canceller channel items, mixing
// strategies, equaliser sets, the output noise suppressor, microphone check, beamforming, the
// audio fence and the input mixer; with the name tables they use and their accessors.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "aud_hal_names.h"
#include "audm_log.h"
#include "audm_xml_internal.h"

namespace audm_xml {
namespace {

// The next sibling is fetched after the body has run, so a continue in the body still moves on to
// it. The loop declares child itself, which lets ReadFence nest one walk inside another.
#define FOR_EACH_CHILD(child, node) \
    for (AudXmlNode *child = AudioGetXmlChildNode(node); (child) != nullptr; (child) = AudioGetXmlNextNode(child))

// One equaliser set with its storage. map.freqs and map.gains are plain pointers into the two
// arrays owned here. Moving an EqSet, as when the vector grows, hands the arrays over at the same
// addresses, so the pointers in map stay right.
struct EqSet {
    std::string name;
    AudmEqGainMap map;
    std::unique_ptr<int32_t[]> freqs;
    std::unique_ptr<float[]> gains;
};

// Storage behind the accessors. The C records apa and aoAnsEq hold raw pointers into the vectors
// and arrays beside them, so code that changes this storage must set those pointers again.
struct ApaTables {
    AudmApaCfg apa;
    std::vector<AudmApaItem> items;
    std::vector<AudmMixStrategy> mixes;
    std::vector<EqSet> eqSets;
    // Slot i belongs to the mode named by kLowFreqModes[i].
    float aoAnsGain[AUDM_LOW_FREQ_MODE_NUM];
    AudmAoAnsEqCfg aoAnsEq;
    std::unique_ptr<int32_t[]> aoAnsEqFreqs;
    // In the order of kGainAttrs in ReadAoAnsEq: standard, wall mount, wall embed.
    std::unique_ptr<float[]> aoAnsEqGains[3];
};

ApaTables &Tables()
{
    // Built on first use and not deleted, so pointers handed out by the accessors do not fall to
    // static destruction at process exit.
    static ApaTables *tables = [] {
        ApaTables *t = new ApaTables();
        std::memset(&t->apa, 0, sizeof(t->apa));
        std::memset(t->aoAnsGain, 0, sizeof(t->aoAnsGain));
        std::memset(&t->aoAnsEq, 0, sizeof(t->aoAnsEq));
        return t;
    }();
    return *tables;
}

struct NamedId {
    std::string name;
    int32_t id;
};

// The 52 channel names and their channel ids.
const std::vector<NamedId> &ChannelNames()
{
    // The ids have gaps: 19..24 and 31 have a port name in PortNames but no channel name here. An
    // id added to this table has to stay below AUDM_CHANNEL_NUM (60), the length of
    // channelPresent.
    static const std::vector<NamedId> names = [] {
        std::vector<NamedId> v;
        auto add = [&v](const std::string &n, int32_t id) { v.push_back({n, id}); };
        for (int i = 1; i <= 6; ++i) add("B" + std::to_string(i), i - 1);
        add("MIC01", 6);
        add("MIC02", 7);
        add("LineIn-L", 8);
        add("LineIn-R", 9);
        for (int a = 0; a < 3; ++a) {
            // The first digit counts from 0 and the second from 1: "M12" has a = 1 and m = 2,
            // which gives 10 + 3 + 2 - 1 = 14. The nine names cover ids 10..18.
            for (int m = 1; m <= 3; ++m) add("M" + std::to_string(a) + std::to_string(m), 10 + a * 3 + m - 1);
        }
        for (int i = 1; i <= 6; ++i) add("USBMIC" + std::to_string(i), 24 + i);
        add("RCA-L", 32);
        add("RCA-R", 33);
        for (int i = 1; i <= 24; ++i) add("INNERMIC" + std::to_string(i), 33 + i);
        add("SOFT_MIC", 58);
        return v;
    }();
    return names;
}

// Port names by channel id 0..59.
const std::vector<std::string> &PortNames()
{
    // The position in the vector is the channel id, so the blocks must keep this order; a name
    // inserted in the middle would shift the ones after it. "Marr02_02" sits at 14, the id of
    // "M12", because its first number counts from 1 and not from 0.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        char buf[32];
        for (int i = 1; i <= 6; ++i) {
            snprintf(buf, sizeof(buf), "beamForm%02d", i);
            v.push_back(buf);
        }
        v.insert(v.end(), {"mic_01", "mic_02", "LinIn_L", "LinIn_R"});
        for (int a = 1; a <= 3; ++a) {
            for (int m = 1; m <= 3; ++m) {
                snprintf(buf, sizeof(buf), "Marr%02d_%02d", a, m);
                v.push_back(buf);
            }
        }
        for (int i = 1; i <= 6; ++i) {
            snprintf(buf, sizeof(buf), "beamRef%02d", i);
            v.push_back(buf);
        }
        for (int i = 1; i <= 6; ++i) {
            snprintf(buf, sizeof(buf), "usbMic%02d", i);
            v.push_back(buf);
        }
        // "mix_16k" fills id 31, which puts the two RCA inputs at 32 and 33, the ids ChannelNames
        // gives "RCA-L" and "RCA-R".
        v.insert(v.end(), {"mix_16k", "RCAIn_L", "RCAIn_R"});
        for (int i = 1; i <= 24; ++i) {
            snprintf(buf, sizeof(buf), "MICARR%02d", i);
            v.push_back(buf);
        }
        // "input_butt" at 59 has to stay last: AudmGetPortName answers with the last entry for an
        // id out of range.
        v.insert(v.end(), {"SOFT_MIC", "input_butt"});
        return v;
    }();
    return names;
}

// The index is the mode value AudmGetApaMode returns. The closing entry sits at 11, equal to
// AUDM_APA_MODE_BUTT, and the search ends before it; its name still gives 11, by way of the
// fallback.
const char *const kApaModes[] = {"APA_MODE_DEFAULT", "APA_MODE_BRISA",  "APA_MODE_CALDER",   "APA_MODE_BOARD",
                                 "APA_MODE_BAR_SPK", "APA_MODE_BAR",    "APA_MODE_LINEA1",   "APA_MODE_QUILLON",
                                 "APA_MODE_CUBEX",   "APA_MODE_TRELLICK", "APA_MODE_LINEA2", "APA_MODE_BUTT"};
// The order fixes the mode numbers taken by AudmGetAoAnsGain, since ReadAoAns stores a gain under
// the index of the matching name.
const char *const kLowFreqModes[AUDM_LOW_FREQ_MODE_NUM] = {"AUD_LOW_FREQ_AUTO_MODE", "AUD_LOW_FREQ_LOW_MODE",
                                                           "AUD_LOW_FREQ_MID_MODE", "AUD_LOW_FREQ_HIGH_MODE",
                                                           "AUD_LOW_FREQ_CLOSE_MODE"};

// The channel of a name into field; a name not in the table leaves field as it is.
void ChannelInto(const char *name, int32_t *field)
{
    // A null name also gives -1, so a missing attribute is treated like an unknown name.
    int32_t id = AudmGetChannelId(name);
    if (id >= 0) {
        *field = id;
    }
}

// The fields an echo-canceller item and a mixing strategy share.
template <typename Item>
void ReadChannelFields(AudXmlNode *item, Item &w)
{
    // The numeric fields below are assigned on each call, but echoID is written only for a known
    // name. The caller must therefore have put a value into w beforehand.
    ChannelInto(AudioGetNodeAttr(item, "echoID"), &w.echoID);
    w.workmode = AttrDec(item, "workmode");
    w.micArrMinNum = AttrDec(item, "micArrMinNum");
    w.micArrMaxNum = AttrDec(item, "micArrMaxNum");
    w.usbMicNum = AttrDec(item, "usbMicNum");
    w.TRS3A = AttrDec(item, "TRS3A");
}

// Index of the first equaliser set read so far with this name; def when none.
int32_t EqIndex(const char *name, int32_t def)
{
    if (name == nullptr) {
        return def;
    }
    // Only sets that ReadEqParam has already stored can match, so the equaliser section has to be
    // read before ReadApa resolves its names.
    const std::vector<EqSet> &sets = Tables().eqSets;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return def;
}

// Splits the band list: the first band gives an end and a gain, and each further band a start, an
// end and a gain. The start of band k is stored at bandStart[k - 1]. "100,1.5,200,300,2" gives
// bandEnd[0] = 100, bandGain[0] = 1.5, bandStart[0] = 200, bandEnd[1] = 300, bandGain[1] = 2 and
// bandCount = 2.
void ReadMcseSplit(AudXmlNode *node, AudmApaCfg &apa)
{
    // Reset first, so a missing text or one with fewer than two fields leaves no bands, whatever
    // the arrays still hold.
    apa.bandCount = 0;
    const char *text = AudioGetNodeAttr(node, "mcsesplit");
    if (text == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "GetMcseMask", "str");
        return;
    }
    std::vector<std::string> f = AudioSplitString(text, ",");
    if (f.size() < 2u) {
        return;
    }
    apa.bandEnd[0] = Dec(f[0].c_str());
    apa.bandGain[0] = Float(f[1].c_str());
    apa.bandCount = 1;
    size_t next = 2;
    // The unsigned subtraction cannot wrap: next starts at 2 with at least two fields present and
    // advances by 3 only when three were left. One or two fields left over at the end are ignored,
    // as is what follows the tenth band.
    for (uint32_t k = 1; f.size() - next >= 3u && k < AUDM_MCSE_BAND_MAX; ++k, next += 3u) {
        apa.bandStart[k - 1u] = Dec(f[next].c_str());
        apa.bandEnd[k] = Dec(f[next + 1u].c_str());
        apa.bandGain[k] = Float(f[next + 2u].c_str());
        apa.bandCount = k + 1u;
    }
}

// Turns a list of microphone indices into one flag per microphone. The list is taken only with 2
// to 24 entries; otherwise mics keeps the flags the caller set.
void ReadMicList(AudXmlNode *child, uint8_t (&mics)[AUDM_MIC_NUM])
{
    const char *text = AudioGetNodeText(child);
    if (text == nullptr) {
        return;
    }
    std::vector<std::string> f = AudioSplitString(text, ",");
    if (f.size() < 2u || f.size() > AUDM_MIC_NUM) {
        return;
    }
    // mics is a reference to the array and not a pointer, so sizeof gives the full 24 bytes.
    // Clearing waits until the list is accepted, so a refused one does not wipe the caller's
    // defaults.
    std::memset(mics, 0, sizeof(mics));
    for (const std::string &s : f) {
        // Indices outside 0..23 are skipped and repeated ones do no harm: "0,3,30" sets mics[0]
        // and mics[3].
        int32_t index = Dec(s.c_str(), -1);
        if (index >= 0 && index < static_cast<int32_t>(AUDM_MIC_NUM)) {
            mics[index] = 1;
        }
    }
}

// dir + attribute into a model name of at most 255 characters; false when it does not fit.
bool ModelPath(char (&dst)[AUDM_MODEL_TEXT_LEN], const char *dir, const char *attr)
{
    if (attr == nullptr) {
        return false;
    }
    // snprintf returns the length the whole text would have had, so a result of 256 or more means
    // it was cut: 255 characters fit, 256 do not. No separator is put between dir and attr.
    int n = snprintf(dst, sizeof(dst), "%s%s", dir != nullptr ? dir : "", attr);
    return n >= 0 && static_cast<size_t>(n) < sizeof(dst);
}

// Appends the model attributes of each <model> child; a failure ends the loop.
void AppendModels(AudXmlNode *node, AudmFenceModels &models)
{
    FOR_EACH_CHILD(model, node)
    {
        if (!NameIs(model, "model")) {
            continue;
        }
        // Pairs each attribute with the buffer it extends, so the length check below is written
        // once for the three of them.
        struct Part {
            const char *attr;
            char *dst;
        };
        const Part parts[] = {{"resModel", models.resModel},
                              {"fencefirstModel", models.firstModel},
                              {"fencesecondModel", models.secondModel}};
        for (const Part &p : parts) {
            const char *attr = AudioGetNodeAttr(model, p.attr);
            // Texts of successive <model> children are joined with nothing between them: "ab"
            // followed by "cd" gives "abcd". The buffers must hold terminated text beforehand;
            // strnlen stops at 256, and a buffer without a terminator then fails the check below.
            size_t used = strnlen(p.dst, AUDM_MODEL_TEXT_LEN);
            // The sum has to stay below 256 to leave room for the terminator, which the copy
            // brings along. On a failure, parts already appended from this <model> stay in place.
            if (attr == nullptr || used + std::strlen(attr) >= AUDM_MODEL_TEXT_LEN) {
                return;
            }
            std::memcpy(p.dst + used, attr, std::strlen(attr) + 1u);
        }
    }
}

}  // namespace

void ClearApaTables()
{
    // Clearing eqSets and resetting the arrays frees what the gain maps given out earlier point
    // to, so this may run only while nobody uses them. The record from Cfg() is not touched.
    ApaTables &t = Tables();
    t.items.clear();
    t.mixes.clear();
    t.eqSets.clear();
    // Also nulls items and mixStrategies and zeroes their counts, so apa does not go on pointing
    // at the entries cleared above.
    std::memset(&t.apa, 0, sizeof(t.apa));
    std::memset(t.aoAnsGain, 0, sizeof(t.aoAnsGain));
    std::memset(&t.aoAnsEq, 0, sizeof(t.aoAnsEq));
    t.aoAnsEqFreqs.reset();
    for (auto &g : t.aoAnsEqGains) {
        g.reset();
    }
}

void ReadApa(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("rootNode");
        return;
    }
    ApaTables &t = Tables();
    AudmApaCfg &apa = t.apa;
    // An item is 52 bytes of fields plus a coefficient area of 264196 bytes, too much to put on a
    // task's stack without care, hence the heap. The parentheses zero it, so the coefficient area
    // of the stored copies is zero too.
    std::unique_ptr<AudmApaItem> work(new (std::nothrow) AudmApaItem());
    if (work == nullptr) {
        return;
    }
    FOR_EACH_CHILD(item, node)
    {
        if (!NameIs(item, "item")) {
            continue;
        }
        // The count includes items left from an earlier call. The limit also bounds memory: 60
        // items of 264248 bytes come to about 15.9 MB.
        if (t.items.size() >= AUDM_APA_ITEM_MAX) {
            AUDM_LOGE("[%s]more than %u apa items, the rest skipped", __FUNCTION__, AUDM_APA_ITEM_MAX);
            break;
        }
        AudmApaItem &w = *work;
        // The same record serves all items of the section, so an unknown echoID keeps the id of
        // the item before, or 0 for the first.
        ReadChannelFields(item, w);
        w.fenceValid = AttrDec(item, "fenceValid");
        w.sdlocn = AttrDec(item, "sdlocn");
        w.mcse = AttrDec(item, "mcse");
        w.aecmode = AudmGetApaMode(AudioGetNodeAttr(item, "aecmode"));
        // A missing or unknown name selects set 0, even when no set has been read; a user of the
        // index has to compare it with AudmEqGetSetNum.
        w.eqType = EqIndex(AudioGetNodeAttr(item, "eqType"), 0);
        int32_t gain = AudmGetChannelId(AudioGetNodeAttr(item, "gaintype"));
        // Without a known gaintype the item uses its own echo channel, so echoID must have been
        // read by now.
        w.gaintype = gain >= 0 ? gain : w.echoID;
        // Falls back to the set chosen just above, so eqType has to come first. With eqType at set
        // 2 and no mcseEq, both are 2; with neither given, both are 0.
        w.mcseEq = EqIndex(AudioGetNodeAttr(item, "mcseEq"), w.eqType);
        // Flags are only ever set here; ClearApaTables is what takes them back to 0.
        if (w.echoID >= 0 && w.echoID < static_cast<int32_t>(AUDM_CHANNEL_NUM)) {
            apa.channelPresent[w.echoID] = 1;
        }
        t.items.push_back(w);
    }
    // Taken after the loop because push_back may move the vector and leave an earlier pointer
    // dangling. An empty section gives null with a count of 0.
    apa.items = t.items.empty() ? nullptr : t.items.data();
    apa.itemCount = static_cast<uint32_t>(t.items.size());
    apa.ansmSwitch = Flag(AudioGetNodeAttr(node, "ansmswitch"));
    apa.mcseOnSlaveSwh = Flag(AudioGetNodeAttr(node, "mcseOnSlaveSwh"));
    apa.mcseSwitch = Flag(AudioGetNodeAttr(node, "mcseSwitch"));
    apa.mcseInLen = AttrDec(node, "mcseinlen");
    apa.mcseOutLen = AttrDec(node, "mcseoutlen");
    apa.mcseGainDb = Float(AudioGetNodeAttr(node, "mcsegainDB"));
    apa.computeSupport = Flag(AudioGetNodeAttr(node, "computeSupport"));
    apa.existBeam = Flag(AudioGetNodeAttr(node, "existBeam"));
    apa.basicIdx = AttrDec(node, "basicIdx");
    apa.delayEst = Flag(AudioGetNodeAttr(node, "delayEst"));
    // Kept signed until the range is checked, so that a negative value is caught before the cast:
    // -1 is logged and stored as 0, while 3 is stored as 3.
    const int32_t ns = AttrDec(node, "nsMode");
    if (ns < 0 || ns > 3) {
        AUDM_LOGE("[%s]nsMode[%d] out of 0..3, 0 kept", __FUNCTION__, static_cast<int>(ns));
    }
    apa.nsMode = ns >= 0 && ns <= 3 ? static_cast<uint32_t>(ns) : 0u;
    ReadMcseSplit(node, apa);
    struct Text {
        const char *attr;
        char *dst;
    };
    const Text texts[] = {{"mcsemode", apa.mcseMode}, {"mcsedrbmode", apa.mcseDrbMode}, {"mcseresmodel", apa.mcseResModel}};
    for (const Text &x : texts) {
        const char *v = AudioGetNodeAttr(node, x.attr);
        // A missing attribute leaves its text as it was, but a text CopyText refuses ends the
        // reader, and the entries after it in the table are not read. The numeric settings and the
        // bands are already stored by then.
        if (v != nullptr && !CopyText(x.dst, AUDM_MODEL_TEXT_LEN, v)) {
            return;
        }
    }
}

void ReadMixStrategy(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("rootNode");
        return;
    }
    ApaTables &t = Tables();
    AudmMixStrategy w;
    // Zeroed once, outside the loop: an unknown echoID or dst keeps the value of the strategy
    // before, or 0 for the first, while the numeric fields are read afresh for each item.
    std::memset(&w, 0, sizeof(w));
    FOR_EACH_CHILD(item, node)
    {
        if (!NameIs(item, "item")) {
            continue;
        }
        if (t.mixes.size() >= AUDM_MIX_STRATEGY_MAX) {
            AUDM_LOGE("[%s]more than %u mix strategies, the rest skipped", __FUNCTION__, AUDM_MIX_STRATEGY_MAX);
            break;
        }
        ReadChannelFields(item, w);
        ChannelInto(AudioGetNodeAttr(item, "dst"), &w.dst);
        t.mixes.push_back(w);
    }
    // Set after the loop for the same reason as the items in ReadApa: growth of the vector may
    // move the entries.
    t.apa.mixStrategies = t.mixes.empty() ? nullptr : t.mixes.data();
    t.apa.mixStrategyCount = static_cast<uint32_t>(t.mixes.size());
}

void ReadEqParam(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("rootNode");
        return;
    }
    FOR_EACH_CHILD(item, node)
    {
        if (!NameIs(item, "item")) {
            continue;
        }
        if (Tables().eqSets.size() >= AUDM_EQ_SET_MAX) {
            AUDM_LOGE("[%s]more than %u eq sets, the rest skipped", __FUNCTION__, AUDM_EQ_SET_MAX);
            break;
        }
        EqSet set;
        const char *name = AudioGetNodeAttr(item, "eqIndex");
        // A std::string must not be assigned a null pointer, so a missing attribute becomes empty
        // text.
        set.name = name != nullptr ? name : "";
        set.map.gain24k = Float(AudioGetNodeAttr(item, "gain24k"));
        const char *freqText = AudioGetNodeAttr(item, "freqArray");
        uint32_t n = AudioGetStrSplitSize(freqText, ",");
        set.map.bandCount = static_cast<int32_t>(n);
        // A set without frequencies is still stored, with bandCount 0 and null arrays, so it takes
        // up an index like the others.
        if (n != 0u) {
            set.freqs.reset(new (std::nothrow) int32_t[n]());
            set.gains.reset(new (std::nothrow) float[n]());
            // The set is dropped when memory runs out; what was allocated is freed with set, and
            // the next one stored takes its index.
            if (set.freqs == nullptr || set.gains == nullptr) {
                continue;
            }
            // Both arrays are zeroed above: a gain list shorter than the frequency list leaves
            // the remaining gains 0 instead of whatever the allocator held.
            const char *gainText = AudioGetNodeAttr(item, "gainArray");
            AudioGetStrToInt(set.freqs.get(), n, freqText, ",");
            AudioGetStrToFloat(set.gains.get(), n, gainText, ",");
            uint32_t gainCount = AudioGetStrSplitSize(gainText, ",");
            if (gainCount != n) {
                AUDM_LOGE("[%s]eq set %s: %u gains for %u frequencies", __FUNCTION__, set.name.c_str(), gainCount, n);
            }
        }
        // The raw pointers can be taken before the move below, because moving a unique_ptr does
        // not move the array.
        set.map.freqs = set.freqs.get();
        set.map.gains = set.gains.get();
        // Sets with the same name are all kept; searches by name find the first, and the others
        // are reached by index.
        Tables().eqSets.push_back(std::move(set));
    }
}

void ReadAoAns(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("rootNode");
        return;
    }
    FOR_EACH_CHILD(mode, node)
    {
        if (!NameIs(mode, "mode")) {
            continue;
        }
        const char *name = AudioGetNodeAttr(mode, "name");
        // A name not in kLowFreqModes is ignored, and a later entry for the same mode replaces the
        // earlier gain.
        for (uint32_t i = 0; name != nullptr && i < AUDM_LOW_FREQ_MODE_NUM; ++i) {
            if (std::strcmp(name, kLowFreqModes[i]) == 0) {
                Tables().aoAnsGain[i] = Float(AudioGetNodeAttr(mode, "gain"));
            }
        }
    }
}

void ReadAoAnsEq(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("rootNode");
        return;
    }
    // Looks at the first child only: further items are not read, and a first child with another
    // name ends the reader.
    AudXmlNode *item = AudioGetXmlChildNode(node);
    if (item == nullptr || !NameIs(item, "item")) {
        return;
    }
    ApaTables &t = Tables();
    const char *freqText = AudioGetNodeAttr(item, "freqArray");
    uint32_t n = AudioGetStrSplitSize(freqText, ",");
    t.aoAnsEq.bandCount = static_cast<int32_t>(n);
    if (n == 0u) {
        return;
    }
    t.aoAnsEqFreqs.reset(new (std::nothrow) int32_t[n]());
    static const char *const kGainAttrs[3] = {"standardgainArray", "wallMountgainArray", "wallEmbedgainArray"};
    bool ok = t.aoAnsEqFreqs != nullptr;
    for (auto &g : t.aoAnsEqGains) {
        // Once one allocation has failed, the remaining arrays are set to null without another
        // attempt. With the branch below, either the frequency array and its three gain arrays all
        // exist or none does.
        g.reset(ok ? new (std::nothrow) float[n]() : nullptr);
        ok = ok && g != nullptr;
    }
    if (!ok) {
        t.aoAnsEqFreqs.reset();
        for (auto &g : t.aoAnsEqGains) {
            g.reset();
        }
    } else {
        // The arrays start zeroed and n, the number of frequencies, is passed for the gains as
        // well, so the four arrays share one index per band.
        AudioGetStrToInt(t.aoAnsEqFreqs.get(), n, freqText, ",");
        for (int i = 0; i < 3; ++i) {
            AudioGetStrToFloat(t.aoAnsEqGains[i].get(), n, AudioGetNodeAttr(item, kGainAttrs[i]), ",");
        }
    }
    // Refreshed on both paths, since the resets above have freed whatever these pointers held
    // before.
    t.aoAnsEq.freqs = t.aoAnsEqFreqs.get();
    t.aoAnsEq.standardGains = t.aoAnsEqGains[0].get();
    t.aoAnsEq.wallMountGains = t.aoAnsEqGains[1].get();
    t.aoAnsEq.wallEmbedGains = t.aoAnsEqGains[2].get();
}

void ReadSdlocn(AudXmlNode *node)
{
    AudmXmlCfg &cfg = Cfg();
    AudmMicCheckCfg &mic = cfg.micCheck;
    // By default each microphone is selected, and a list accepted by ReadMicList replaces that.
    // The elements are single bytes, so memset with 1 gives each the value 1.
    std::memset(mic.selectMic, 1, sizeof(mic.selectMic));
    std::memset(mic.mcseMic, 1, sizeof(mic.mcseMic));
    FOR_EACH_CHILD(child, node)
    {
        // Picks the target for the plain integer elements; null sends the child on to the names
        // that need more than one store.
        int32_t *field = NameIs(child, "enable")          ? &mic.enable
                         : NameIs(child, "micchecknum")   ? &mic.micCheckNum
                         : NameIs(child, "allmicnum")     ? &mic.allMicNum
                         : NameIs(child, "increasedb")    ? &mic.increaseDb
                         : NameIs(child, "backtalkclean") ? &mic.backTalkClean
                         : NameIs(child, "temperature")   ? &mic.temperature
                                                          : nullptr;
        if (field != nullptr) {
            *field = NodeDec(child);
        } else if (NameIs(child, "sdmode")) {
            mic.sdMode = NodeDec(child);
            // The value is kept twice, in the microphone record and at the top level of the
            // configuration; both must change together.
            cfg.sdMode = mic.sdMode;
        } else if (NameIs(child, "selectmic")) {
            ReadMicList(child, mic.selectMic);
        } else if (NameIs(child, "mcsemic")) {
            ReadMicList(child, mic.mcseMic);
        }
    }
}

void ReadBeamForm(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("root");
        return;
    }
    AudmXmlCfg &cfg = Cfg();
    AudmBeamFormCfg &bf = cfg.beamForm;
    FOR_EACH_CHILD(child, node)
    {
        // Converted once for all the elements. A negative number becomes a large unsigned one, and
        // the 8-bit fields below keep only the low byte, so 300 is stored as 44.
        uint32_t v = static_cast<uint32_t>(NodeDec(child));
        if (NameIs(child, "enable")) {
            bf.enable = v;
        } else if (NameIs(child, "dsamode")) {
            bf.dsaMode = static_cast<uint8_t>(v);
        } else if (NameIs(child, "micnum")) {
            bf.micNum = static_cast<uint8_t>(v);
            // The top-level copy takes the value already narrowed to 8 bits, so the two agree.
            cfg.bfMicNum = bf.micNum;
        } else if (NameIs(child, "beamout")) {
            bf.beamOut = static_cast<uint8_t>(v);
            cfg.bfBeamOut = bf.beamOut;
        } else if (NameIs(child, "beamNeedRef")) {
            bf.beamNeedRef = v;
        } else if (NameIs(child, "beamSendToAo")) {
            bf.beamSendToAo = v;
        } else if (NameIs(child, "beamGain")) {
            bf.beamGain = v;
        }
    }
}

void ReadFence(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("root");
        return;
    }
    AudmFenceCfg &fence = Cfg().fence;
    // May be null when no model directory is set; ModelPath then uses the attribute alone.
    const char *modelDir = AudmGetModelCfgPath();
    FOR_EACH_CHILD(child, node)
    {
        if (NameIs(child, "SshapeFence")) {
            fence.sShape.present = 1;
            fence.sShape.gainDb = Float(AudioGetNodeAttr(child, "gainDB"));
            FOR_EACH_CHILD(model, child)
            {
                if (!NameIs(model, "model")) {
                    continue;
                }
                // ModelPath writes each buffer from its start, so a later <model> replaces an
                // earlier one, unlike the appending in AppendModels. The first path that fails
                // skips the rest and ends this inner loop only; the other fences are still read.
                if (!ModelPath(fence.sShape.resModel, modelDir, AudioGetNodeAttr(model, "resModel")) ||
                    !ModelPath(fence.sShape.fence60Model, modelDir, AudioGetNodeAttr(model, "fence60Model")) ||
                    !ModelPath(fence.sShape.fence80Model, modelDir, AudioGetNodeAttr(model, "fence80Model"))) {
                    break;
                }
            }
        } else if (NameIs(child, "CircleFence")) {
            fence.circle.present = 1;
            fence.circle.gainDb = Float(AudioGetNodeAttr(child, "gainDB"));
            // A name CopyText refuses ends the whole reader, not just this fence, so neither the
            // later children nor the fenceValid line at the end is reached.
            if (!CopyText(fence.circle.bfName, AUDM_FENCE_BF_NAME_LEN, AudioGetNodeAttr(child, "bfName"))) {
                return;
            }
            FOR_EACH_CHILD(range, child)
            {
                if (NameIs(range, "range2M")) {
                    AppendModels(range, fence.circle.range2M);
                } else if (NameIs(range, "range3M")) {
                    AppendModels(range, fence.circle.range3M);
                }
            }
        } else if (NameIs(child, "TShapeFence")) {
            fence.tShape.present = 1;
            fence.tShape.gainDb = Float(AudioGetNodeAttr(child, "gainDB"));
            if (!CopyText(fence.tShape.bfName, AUDM_FENCE_BF_NAME_LEN, AudioGetNodeAttr(child, "bfName"))) {
                return;
            }
            AppendModels(child, fence.tShape.models);
        }
    }
    // The present flags are 0 or 1, so their OR tells whether at least one fence was found.
    fence.fenceValid = (fence.sShape.present | fence.circle.present | fence.tShape.present) != 0 ? 1u : 0u;
}

void ReadAiMix(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("node");
        return;
    }
    AudmXmlCfg &cfg = Cfg();
    FOR_EACH_CHILD(part, node)
    {
        if (NameIs(part, "aimix_port")) {
            // Slots that no <inport> fills stay zero, and a second aimix_port section starts
            // afresh.
            std::memset(cfg.aiMixPorts, 0, sizeof(cfg.aiMixPorts));
            uint8_t count = 0;
            bool ended = false;
            uint32_t index = 0;
            // index advances for children of other names too, so a slot is the child's position,
            // while count holds the number of <inport> elements. With inport, other, inport the
            // slots 0 and 2 are filled and count is 2. At most 74 children are visited, which fits
            // the 8-bit count.
            for (AudXmlNode *c = AudioGetXmlChildNode(part); c != nullptr && index < AUDM_AIMIX_PORT_NUM;
                 c = AudioGetXmlNextNode(c), ++index) {
                if (!NameIs(c, "inport")) {
                    continue;
                }
                AudmAiMixPort &p = cfg.aiMixPorts[index];
                uint8_t use = static_cast<uint8_t>(AudsParseBoolStr(AudioGetNodeAttr(c, "use")));
                p.use[0] = p.use[1] = p.use[2] = use;
                p.portId = AudsGetInPortEnum(AudioGetNodeAttr(c, "portid"));
                p.queueId = QueueIdByName(AudioGetNodeAttr(c, "queid"));
                if (!CopyText(p.portName, AUDM_AIMIX_NAME_LEN, AudioGetNodeAttr(c, "port_name"))) {
                    ended = true;
                    break;
                }
                p.dataType = AudsGetInDataTypeEnum(AudioGetNodeAttr(c, "data_type"));
                ++count;
            }
            // After a port name that could not be copied, the former aiMixPortNum stays, although
            // the slots read up to then are already filled.
            if (!ended) {
                cfg.aiMixPortNum = count;
            }
        } else if (NameIs(part, "aimix_map")) {
            uint8_t count = 0;
            uint32_t index = 0;
            // The position rule is the same as for the ports, with at most 58 children.
            for (AudXmlNode *c = AudioGetXmlChildNode(part); c != nullptr && index < AUDM_AIMIX_MAP_NUM;
                 c = AudioGetXmlNextNode(c), ++index) {
                AudmAiMixMap &m = cfg.aiMixMaps[index];
                if (!NameIs(c, "outport")) {
                    // This table is not cleared as a whole, so a slot at the position of another
                    // element is zeroed here to drop what it held.
                    std::memset(&m, 0, sizeof(m));
                    continue;
                }
                // The flag, ids and membership are written only once the name is copied; count
                // goes up either way.
                if (CopyText(m.portName, AUDM_AIMIX_NAME_LEN, AudioGetNodeAttr(c, "port_name"))) {
                    m.outPortId = AudsGetOutPortEnum(AudioGetNodeAttr(c, "id"));
                    m.used = 1;
                    m.stream = static_cast<uint8_t>(AudsParseBoolStr(AudioGetNodeAttr(c, "stream")));
                    std::memset(m.inPortMember, 0, sizeof(m.inPortMember));
                    // For output ports 0 and 19 the first input slot with portId 31 becomes a
                    // member; other outputs start with no members. This looks into aiMixPorts, so
                    // aimix_port has to come before aimix_map in the file.
                    if (m.outPortId == 0u || m.outPortId == 19u) {
                        for (uint32_t i = 0; i < AUDM_AIMIX_PORT_NUM; ++i) {
                            if (cfg.aiMixPorts[i].portId == 31u) {
                                m.inPortMember[i] = 1;
                                break;
                            }
                        }
                    }
                }
                ++count;
            }
            cfg.aiMixMapNum = count;
        }
    }
}

}  // namespace audm_xml

using audm_xml::Cfg;
using audm_xml::Tables;

// Gives the record itself and not a copy; its items and mixStrategies pointers hold until the
// sections are read again or cleared.
AudmApaCfg *AudmGetApaCfg(void) { return &Tables().apa; }

int32_t AudmGetChannelId(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    // An exact, case-sensitive comparison: "MIC01" gives 6 and "mic01" gives -1.
    for (const audm_xml::NamedId &n : audm_xml::ChannelNames()) {
        if (n.name == name) {
            return n.id;
        }
    }
    return -1;
}

const char *AudmGetPortName(uint32_t channelId)
{
    const std::vector<std::string> &names = audm_xml::PortNames();
    // The strings live in a static table that is not changed after it is built, so the caller may
    // keep the pointer and must not free it.
    return channelId < names.size() ? names[channelId].c_str() : names.back().c_str();
}

const char *AudmGetEchoBitName(uint32_t index)
{
    static const char *const kNames[] = {"16bit", "32bit", "floatbit"};
    return index < 3u ? kNames[index] : "echo_bit_butt";
}

const char *AudmEchoBitToName(uint32_t value) { return AudmGetEchoBitName(value); }

const char *AudmSampleRateToName(uint32_t value)
{
    static const char *const kNames[] = {"16k", "32k", "48k"};
    // This index differs from that of AudmXmlCfg.sampleRate: 0 means 16k here but 8000 Hz there.
    // Values from 3 up give "48k".
    return value < 3u ? kNames[value] : "48k";
}

int32_t AudmGetApaMode(const char *name)
{
    // The null test sits in the loop condition, so a missing name goes straight to the fallback
    // below.
    for (int32_t i = 0; name != nullptr && i < AUDM_APA_MODE_BUTT; ++i) {
        if (std::strcmp(name, audm_xml::kApaModes[i]) == 0) {
            return i;
        }
    }
    return AUDM_APA_MODE_BUTT;
}

// A mode of 5 or more gives 0, the same as a mode the file did not set.
float AudmGetAoAnsGain(uint32_t mode) { return mode < AUDM_LOW_FREQ_MODE_NUM ? Tables().aoAnsGain[mode] : 0.0f; }
AudmAoAnsEqCfg *AudmGetAoAnsEqCfg(void) { return &Tables().aoAnsEq; }
int32_t AudmGetMicCheckEnable(void) { return Cfg().micCheck.enable; }

void AudmCopyMicCheckCfg(AudmMicCheckCfg *dst)
{
    // Copies the whole record, so later changes to the configuration do not reach dst; a null dst
    // is ignored without a log.
    if (dst != nullptr) {
        *dst = Cfg().micCheck;
    }
}

uint32_t AudmGetBeamFormEnable(void) { return Cfg().beamForm.enable; }

void AudmCopyBeamFormCfg(AudmBeamFormCfg *dst)
{
    if (dst != nullptr) {
        *dst = Cfg().beamForm;
    }
}

// This accessor and the two input-mixer ones below return pointers into the live configuration,
// unlike the copying functions above, so a write through them changes it for everyone.
AudmFenceCfg *AudmGetFenceCfg(void) { return &Cfg().fence; }
AudmAiMixPort *AudmGetAiMixPortCfg(void) { return Cfg().aiMixPorts; }
uint8_t AudmGetAiMixPortNum(void) { return Cfg().aiMixPortNum; }
AudmAiMixMap *AudmGetAiMixMapCfg(void) { return Cfg().aiMixMaps; }
uint8_t AudmGetAiMixMapNum(void) { return Cfg().aiMixMapNum; }
uint32_t AudmEqGetSetNum(void) { return static_cast<uint32_t>(Tables().eqSets.size()); }

// Copies the counts and pointers but not the arrays: dst shares them with the set, must not free
// them and may use them until ClearApaTables. A null dst or an index out of range is logged, and
// nothing is written.
void AudmEqGetGainMap(uint32_t index, AudmEqGainMap *dst)
{
    if (dst == nullptr || index >= Tables().eqSets.size()) {
        AUDM_LOGE("[%s]gain nullptr", __FUNCTION__);
        return;
    }
    *dst = Tables().eqSets[index].map;
}

void AudmEqGetGainMapByStr(const char *name, AudmEqGainMap *dst)
{
    if (name == nullptr || dst == nullptr) {
        AUDM_LOGE("[%s]eq nullptr", __FUNCTION__);
        return;
    }
    // The first set with the name wins, as in EqIndex. Without a match dst is left unchanged and
    // nothing is logged, so a caller that needs to notice this must set dst to a known value
    // beforehand.
    for (const audm_xml::EqSet &set : Tables().eqSets) {
        if (set.name == name) {
            *dst = set.map;
            return;
        }
    }
}
