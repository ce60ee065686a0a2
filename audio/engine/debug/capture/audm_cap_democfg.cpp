// The configuration snapshot "democonfig.json" written at the start of a capture run: the
// beamforming and 3A settings the run's files were recorded with.
#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "agc_api.h"
#include "apa_param_record.h"
#include "aud_cap_points.h"
#include "audm_cap_task.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_fence.h"

namespace {

std::string Fmt(const char *format, uint32_t value)
{
    char text[64];
    (void)std::snprintf(text, sizeof(text), format, value);
    return text;
}

Json::Value Beam()
{
    Json::Value beam(Json::objectValue);
    const AudmBeamFormCfg &cfg = AudmGetXmlCfg()->beamForm;
    beam["enable"] = cfg.enable != 0u;
    if (cfg.enable == 0u) {
        return beam;
    }
    beam["dsaMode"] = cfg.dsaMode;
    beam["micNum"] = cfg.micNum;
    beam["outNum"] = cfg.beamOut;
    beam["fenceenable"] = AudFenceGetActiveType() > 0u;
    Json::Value in(Json::arrayValue);
    for (uint32_t i = 0; i < cfg.micNum; ++i) {
        in.append(AudioCapGetPointName(i));
    }
    beam["inData"] = in;
    Json::Value out(Json::arrayValue);
    Json::Value block(Json::arrayValue);
    for (uint32_t i = 1; i <= cfg.beamOut; ++i) {
        out.append(Fmt("cap_t115_c%02u", i));
        block.append(Fmt("blockOut%02u", i));
    }
    beam["outData"] = out;
    beam["blockOutData"] = block;
    // The beamforming library's status query gives nothing on this build: its parameters are 0.
    for (const char *key : {"mode", "postSwitch", "bWMode", "normSwitch", "resampleSwitch", "byPass", "bfSwitch"}) {
        beam[key] = 0;
    }
    return beam;
}

// An equaliser map's band arrays; empty when the map has no bands or no lists.
void EqMapJson(const ApaRecordEqMap &map, Json::Value *out)
{
    constexpr int32_t kMaxBands = 1024;
    const int32_t bands = map.freqs != nullptr && map.gains != nullptr && map.bandCount > 0
                              ? (map.bandCount < kMaxBands ? map.bandCount : kMaxBands)
                              : 0;
    Json::Value freq(Json::arrayValue);
    Json::Value gain(Json::arrayValue);
    for (int32_t i = 0; i < bands; ++i) {
        freq.append(map.freqs[i]);
        gain.append(map.gains[i]);
    }
    (*out)["size"] = bands;
    (*out)["gain24k"] = map.gain24k;
    (*out)["freqMap"] = freq;
    (*out)["gainMap"] = gain;
}

Json::Value Switch(bool on)
{
    Json::Value v(Json::objectValue);
    v["enable"] = on;
    return v;
}

const char *ModelFile(uint32_t index)
{
    const char *path = AudmGetMaecModelFile(index);
    return path != nullptr ? path : "";
}

// The engine's own 3A parameter record, which it hands to the voice-processing library: the
// capture task does not call into the library while AUDMAEC runs it. Settings the record does
// not carry (they live in the library's part of it) are written as off.
Json::Value Apa(const AudApaParamRecord *rec, uint32_t echo)
{
    Json::Value apa(Json::objectValue);
    apa["enable"] = true;
    const uint32_t ref = rec != nullptr ? rec->refChnNum : 0u;
    Json::Value echoNames(Json::arrayValue);
    Json::Value outNames(Json::arrayValue);
    Json::Value disable(Json::arrayValue);
    Json::Value mode(Json::arrayValue);
    Json::Value gain(Json::arrayValue);
    Json::Value highDst(Json::arrayValue);
    Json::Value eqParam(Json::arrayValue);
    for (uint32_t i = 0; i < echo; ++i) {
        echoNames.append(Fmt("cap_t115_c%02u", i + 1u));
        outNames.append(Fmt("apaOut%u", i + 1u));
        disable.append(rec->chnMute[i]);
        mode.append(rec->aecMode[i]);
        gain.append(rec->chnGain[i]);
        highDst.append(0);
        Json::Value map(Json::objectValue);
        EqMapJson(rec->eqMap[i], &map);
        eqParam.append(map);
    }
    Json::Value refNames(Json::arrayValue);
    for (uint32_t i = 0; i < ref && i < APA_PARAM_CHN_NUM; ++i) {
        refNames.append(Fmt("Ref_%u", i));
    }
    apa["echoFileName"] = echoNames;
    apa["refFileName"] = refNames;
    apa["outfile"] = outNames;
    apa["airesModefile"] = ModelFile(0);
    apa["aidnsModefile"] = ModelFile(1);
    apa["aidrbModefile"] = ModelFile(2);
    apa["aidrbModefileAlone"] = ModelFile(3);
    apa["echoNum"] = echo;
    apa["refNum"] = ref;
    apa["echoDataBit"] = 0;
    apa["switchDrbRt60"] = 0;
    apa["disableInput"] = disable;
    apa["mode"] = mode;
    apa["gain"] = gain;
    const bool have = rec != nullptr;
    Json::Value aec(Json::objectValue);
    aec["enable"] = false;
    aec["delaySwitch"] = have ? rec->delayEstSwitch : 0;
    aec["refm"] = 0;
    aec["highDst"] = highDst;
    apa["aec"] = aec;
    apa["ans"] = Switch(have && rec->nsSwitch != 0u);
    Json::Value res = Switch(have && rec->resSwitch != 0u);
    res["xy"] = 0;
    apa["res"] = res;
    apa["aires"] = Switch(have && rec->aiResSwitch != 0u);
    apa["aidns"] = Switch(have && rec->aiDenoise != 0u);
    Json::Value aidrb = Switch(have && rec->aiDereverb != 0u);
    aidrb["maskThreshold"] = 0;
    apa["aidrb"] = aidrb;
    Json::Value sw = Switch(false);
    sw["chanMode"] = 0;
    apa["switch"] = sw;
    apa["hp"] = Switch(have && rec->hpSwitch != 0u);
    Json::Value eq = Switch(have && rec->eqSwitch != 0u);
    eq["deEsserEnable"] = have && rec->deEsserSwitch != 0u;
    eq["param"] = eqParam;
    apa["eq"] = eq;
    apa["fence"] = Switch(AudFenceGetActiveType() != 0u);
    Json::Value nlp = Switch(have && rec->nlpSwitch != 0u);
    nlp["addNoise"] = have && rec->cngSwitch != 0u;
    apa["nlp"] = nlp;
    return apa;
}

std::atomic<AudmCapAgcSourceFunc> g_agcSource{nullptr};

Json::Value Agc()
{
    Json::Value agc(Json::objectValue);
    const AudmCapAgcSourceFunc source = g_agcSource.load(std::memory_order_acquire);
    uint32_t channels = 0;
    AgcStatus st = {};
    // Read by the owner under its own lock: the automixer may be processing with the object or
    // deleting it meanwhile.
    const bool on = source != nullptr && source(&st, &channels) == AGC_OK;
    agc["enable"] = on;
    if (!on) {
        return agc;
    }
    channels = channels < AGC_MAX_CHANNELS ? channels : AGC_MAX_CHANNELS;
    Json::Value in(Json::arrayValue);
    Json::Value out(Json::arrayValue);
    for (uint32_t i = 1; i <= channels; ++i) {
        in.append(Fmt("apaOut%u", i));
        out.append(Fmt("agcOut%u", i));
    }
    agc["agcInData"] = in;
    agc["agcOutData"] = out;
    agc["useDefault"] = 0;
    Json::Value levels(Json::arrayValue);
    levels.append(st.upperLevel);
    levels.append(st.lowerLevel);
    levels.append(st.middleLevel);
    agc["effectiveLevel"] = levels;
    agc["maxGain"] = st.maxGainIdx;
    return agc;
}

// The output equaliser of the 3A chain, one per echo channel after the AGC.
Json::Value Aeq(const AudApaParamRecord *rec, uint32_t echo)
{
    Json::Value aeq(Json::objectValue);
    const bool on = rec != nullptr && rec->aeqSwitch != 0u;
    aeq["enable"] = on;
    if (!on) {
        return aeq;
    }
    Json::Value in(Json::arrayValue);
    Json::Value out(Json::arrayValue);
    for (uint32_t i = 1; i <= echo; ++i) {
        in.append(Fmt("agcOut%u", i));
        out.append(Fmt("aeqOut%u", i));
    }
    aeq["aeqInData"] = in;
    aeq["aeqOutData"] = out;
    Json::Value param(Json::objectValue);
    param["allocMode"] = 0;
    param["sdlen"] = 0;
    param["channelNum"] = echo;
    param["sampleRate"] = 0;
    aeq["param"] = param;
    return aeq;
}

}  // namespace

extern "C" void AudmCapSetAgcSource(AudmCapAgcSourceFunc fn)
{
    g_agcSource.store(fn, std::memory_order_release);
}

extern "C" uint32_t AudmCapWriteDemoConfig(const char *root, uint32_t capType)
{
    (void)capType;
    Json::Value doc(Json::objectValue);
    doc["FileDir"] = "/data/audpcm/";
    doc["Beam"] = Beam();
    const AudApaParamRecord *rec = AudApaGetParam();
    const uint32_t echo =
        rec != nullptr ? (rec->echoChnNum < APA_PARAM_CHN_NUM ? rec->echoChnNum : APA_PARAM_CHN_NUM) : 0u;
    doc["Apa"] = Apa(rec, echo);
    doc["Agc"] = Agc();
    doc["Aeq"] = Aeq(rec, echo);
    const std::string text = doc.toStyledString();
    if (text.empty()) {
        return 1u;
    }
    const std::string path = std::string(root) + "democonfig.json";
    FILE *f = AudCapOpenFile(path.c_str());
    if (f == nullptr) {
        return 1u;
    }
    const bool ok = std::fwrite(text.data(), 1u, text.size(), f) == text.size();
    (void)std::fclose(f);
    return ok ? 0u : 1u;
}
