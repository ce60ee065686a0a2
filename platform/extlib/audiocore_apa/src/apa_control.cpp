// The control commands: each maps to the back end, is stored for the status answers, or is
// refused. The status answers are measurements of the instance (apa_frame.cpp); the words sit at
// the record's historical positions inside the areas the record leaves to the library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "apa_instance.h"

namespace apa {
namespace {

// The record's byte for a historical position inside one of the library's areas.
uint8_t *At(AudApaParamRecord *rec, uint32_t pos)
{
    return ApaRecordHistoricalAt(rec, pos);
}

void PutWord(AudApaParamRecord *rec, uint32_t pos, uint32_t v)
{
    std::memcpy(At(rec, pos), &v, sizeof(v));
}

// Frame counter at 164 and the cost ring at 172..235, newest at 232.
void PutCost(const Instance &inst, AudApaParamRecord *rec)
{
    PutWord(rec, 164, inst.status.frames);
    for (uint32_t k = 0; k < kCostRing; ++k) {
        PutWord(rec, 172 + 4 * k, inst.status.cost[k]);
    }
}

// A full status answer into a record the library owns whole for the call: every address null.
void PutStatus(const Instance &inst, AudApaParamRecord *rec)
{
    std::memset(rec, 0, sizeof(*rec));
    rec->echoChnNum = inst.chans;
    rec->refChnNum = inst.refs;
    rec->checkMode = inst.checkMode;
    std::memcpy(rec->chnMute, inst.mute.data(), sizeof(rec->chnMute));
    std::memcpy(rec->chnGain, inst.gain.data(), sizeof(rec->chnGain));
    rec->delayEstSwitch = inst.settings.delayAgnostic ? 1 : 0;
    PutCost(inst, rec);
    PutWord(rec, 492, inst.status.saturated);
    // The estimated echo delay in engine frames (520) and in milliseconds (524).
    PutWord(rec, 520, static_cast<uint32_t>(inst.status.delayMs * 48 / static_cast<int32_t>(kFrame)));
    rec->coefDelay = static_cast<uint32_t>(inst.status.delayMs);
    PutWord(rec, 568, inst.status.nearVoice);
    PutWord(rec, 572, inst.status.farVoice);
    for (uint32_t k = 0; k < kMaxTracks; ++k) {
        PutWord(rec, 816 + 4 * k, inst.status.converged[k]);
    }
    *At(rec, 4202) = inst.status.howl;
    // The switches as applied; the ones nothing here can do stay 0.
    rec->nsSwitch = inst.settings.ns ? 1 : 0;
    rec->nsMode = static_cast<uint32_t>(inst.settings.nsLevel);
    rec->nsDynGain = inst.settings.agc ? 1 : 0;
    rec->resSwitch = inst.settings.residual ? 1 : 0;
    rec->nlpSwitch = inst.settings.residual ? 1 : 0;
    rec->hpSwitch = inst.settings.hpf ? 1 : 0;
    rec->eqSwitch = inst.eq ? 1 : 0;
    rec->howlSwitch = inst.howlOn ? 1 : 0;
    rec->inputLevel = inst.inputLevel;
}

constexpr int32_t kMaxEqBands = 16;
constexpr double kEqQ = 1.4142135;
constexpr float kEqMaxDb = 20.0f;

// The peaking sections of the output channels from the gain maps the record points to (the
// engine's memory, read during the call only). Bad bands are left out.
void LoadEq(Instance &inst, const AudApaParamRecord *rec)
{
    for (uint32_t c = 0; c < inst.eqBands.size(); ++c) {
        std::vector<Biquad> &bands = inst.eqBands[c];
        bands.clear();
        const ApaRecordEqMap &m = rec->eqMap[c];
        if (m.freqs == nullptr || m.gains == nullptr || m.bandCount <= 0) {
            continue;
        }
        for (int32_t b = 0; b < std::min(m.bandCount, kMaxEqBands); ++b) {
            int32_t f = m.freqs[b];
            float g = m.gains[b];
            if (f <= 0 || f >= 24000 || !std::isfinite(g) || g == 0.0f) {
                continue;
            }
            bands.push_back(PeakingSection(f, std::min(kEqMaxDb, std::max(-kEqMaxDb, g)), kEqQ, 48000.0));
        }
    }
}

int NsLevel(uint32_t mode)
{
    return mode > 3 ? 3 : static_cast<int>(mode);
}

void ApplySwitches(Instance &inst, const AudApaParamRecord *rec)
{
    BackendSettings &s = inst.settings;
    s.ns = rec->nsSwitch != 0;
    s.nsLevel = NsLevel(rec->nsMode);
    s.agc = rec->nsDynGain != 0;
    s.residual = rec->nlpSwitch != 0 || rec->resSwitch != 0;
    s.suppression = (rec->nlpSwitch != 0 && rec->resSwitch != 0) ? 2 : 1;
    s.hpf = rec->hpSwitch != 0;
    s.delayAgnostic = rec->delayEstSwitch != 0;
    inst.eq = rec->eqSwitch != 0;
    LoadEq(inst, rec);
    bool howl = rec->howlSwitch != 0;
    if (howl && !inst.howlOn) {
        inst.howl.Reset();
    }
    inst.howlOn = howl;
    inst.backend->Apply(s);
}

}  // namespace

int32_t Control(Instance &inst, uint32_t cmd, AudApaParamRecord *rec)
{
    if (rec == nullptr) {
        Log(1, "ApaPreControl: command %u without a record (instance %u)", cmd, inst.id);
        return 1;
    }
    switch (cmd) {
        case APA_CMD_SET_LEVEL:
        case APA_CMD_SET_AI_LEVEL:
        case APA_CMD_SET_AI_LEVEL2:
            // Level words of stages this library does not have: accepted, nothing to apply.
            return 0;
        case APA_CMD_SET_MAEC_EQ:
            inst.eq = rec->eqSwitch != 0;
            LoadEq(inst, rec);
            return 0;
        case APA_CMD_GET_STATUS:
        case APA_CMD_GET_AEC_STATUS:
            PutStatus(inst, rec);
            return 0;
        case APA_CMD_GET_COST:
            // Into the engine's parameter record: only the library's own words are written.
            PutCost(inst, rec);
            return 0;
        case APA_CMD_SET_INPUT_LEVEL:
            inst.inputLevel = rec->inputLevel;
            return 0;
        case APA_CMD_SET_NOISE_MODE:
            inst.settings.nsLevel = NsLevel(rec->nsMode);
            inst.backend->Apply(inst.settings);
            return 0;
        case APA_CMD_SET_DYN_GAIN:
            inst.settings.agc = rec->nsDynGain != 0;
            inst.backend->Apply(inst.settings);
            return 0;
        case APA_CMD_RESET_AEC:
            inst.backend->ResetEcho();
            inst.watch.Reset();
            return 0;
        case APA_CMD_GET_COEF:
        case APA_CMD_SET_COEF:
            // Neither back end lets its adaptive filter out or in.
            return 1;
        case APA_CMD_SET_MUTE_GAIN:
            for (uint32_t k = 0; k < kMaxTracks; ++k) {
                inst.mute[k] = rec->chnMute[k] != 0 ? 1 : 0;
                float g = rec->chnGain[k];
                inst.gain[k] = (g >= 0.0f && g <= 64.0f) ? g : 1.0f;
            }
            return 0;
        case APA_CMD_SET_PARAMS:
            ApplySwitches(inst, rec);
            return 0;
        case APA_CMD_SET_MOTOR:
            inst.motor = {rec->motorWord2, rec->motorWord3, rec->motorCode, rec->motorOther0, rec->motorOther1};
            return 0;
        case APA_CMD_SET_CHECK_MODE:
            inst.checkMode = rec->checkMode;
            inst.checkChn = rec->checkChn[0] < inst.chans ? rec->checkChn[0] : 0;
            return 0;
        case APA_CMD_SET_CHANNELS:
            inst.callbacks = {rec->nullCallback, rec->vadPostProcess, rec->aecPostProcess, rec->slaveEnhancer};
            return 0;
        default:
            Log(1, "ApaPreControl: unknown command %u (instance %u)", cmd, inst.id);
            return 1;
    }
}

}  // namespace apa
