// The configuration snapshot "democonfig.json" written at the start of a capture run: the
// beamforming and 3A settings the run's files were recorded with.
#include <json/json.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "apa_param_record.h"
#include "aud_cap_points.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"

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
    beam["fenceenable"] = false;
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

Json::Value Apa()
{
    Json::Value apa(Json::objectValue);
    apa["enable"] = true;
    const AudApaParamRecord *rec = AudApaGetParam();
    const uint32_t echo = rec != nullptr ? (rec->echoChnNum < APA_PARAM_CHN_NUM ? rec->echoChnNum : APA_PARAM_CHN_NUM) : 0u;
    const uint32_t ref = rec != nullptr ? rec->refChnNum : 0u;
    Json::Value echoNames(Json::arrayValue);
    Json::Value outNames(Json::arrayValue);
    Json::Value disable(Json::arrayValue);
    Json::Value mode(Json::arrayValue);
    Json::Value gain(Json::arrayValue);
    for (uint32_t i = 0; i < echo; ++i) {
        echoNames.append(Fmt("cap_t115_c%02u", i + 1u));
        outNames.append(Fmt("apaOut%u", i + 1u));
        disable.append(rec->chnMute[i]);
        mode.append(rec->aecMode[i]);
        gain.append(rec->chnGain[i]);
    }
    Json::Value refNames(Json::arrayValue);
    for (uint32_t i = 0; i < ref && i < APA_PARAM_CHN_NUM; ++i) {
        refNames.append(Fmt("Ref_%u", i));
    }
    apa["echoFileName"] = echoNames;
    apa["refFileName"] = refNames;
    apa["outfile"] = outNames;
    apa["echoNum"] = echo;
    apa["refNum"] = ref;
    apa["echoDataBit"] = 0;
    apa["disableInput"] = disable;
    apa["mode"] = mode;
    apa["gain"] = gain;
    return apa;
}

}  // namespace

extern "C" uint32_t AudmCapWriteDemoConfig(const char *root, uint32_t capType)
{
    (void)capType;
    Json::Value doc(Json::objectValue);
    doc["FileDir"] = "/data/audpcm/";
    doc["Beam"] = Beam();
    doc["Apa"] = Apa();
    Json::Value agc(Json::objectValue);
    agc["enable"] = false;
    doc["Agc"] = agc;
    Json::Value aeq(Json::objectValue);
    aeq["enable"] = false;
    doc["Aeq"] = aeq;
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
