#include "media_config_keys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

struct KeyRow {
    const char *prefix;
    const char *suffix; // nullptr for a single key
    int first;
    int last;
    MediaConfigKeyBounds bounds;
};

const KeyRow kRows[] = {
    {"DEVM.OPS.USEMODE", nullptr, 0, 0, {0, 1, 1}},
    {"DEVM.OPS.OPSMODE", nullptr, 0, 0, {0, 25, 0}},
    {"DEVM.LCD.MONITORMODE", nullptr, 0, 0, {0, 4, 0}},
    {"DEVM.LCD.ENABLEPQ", nullptr, 0, 0, {0, 1, 1}},
    {"MEDIACTRL.OPS.BYOM.USB.CHANNEL", nullptr, 0, 0, {0, 2, 0}},
    {"MEDIACTRL.KEYTONEMODE", nullptr, 0, 0, {0, 1, 1}},
    {"SECURITY.ENABLEUVAC", nullptr, 0, 0, {0, 1, 1}},
    {"SECURITY.AUTHUVAC", nullptr, 0, 0, {0, 1, 0}},
    {"AUDIO.MUTE", nullptr, 0, 0, {0, 1, 0}},
    {"AUDIO.QUIET", nullptr, 0, 0, {0, 1, 0}},
    {"UI.USERCONTROLMODE", nullptr, 0, 0, {0, 3, 0}},
    {"MEDIACTRL.VI.MAINSTREAMSRC", nullptr, 0, 0, {0, 255, 5}},
    {"MEDIACTRL.VISOURCESTATE", nullptr, 0, 0, {0, 1, 1}},
    {"MEDIACTRL.VI.VIPORT", ".CAMSPEED", 0, 15, {0, 2, 1}},
    {"MEDIACTRL.VI.VIPORT", ".ADAPTMODE", 0, 15, {0, 1, 0}},
    {"MEDIACTRL.VI.VIPORT", ".RESETPREPOS", 0, 15, {0, 1, 0}},
    {"MEDIACTRL.VI.VIPORT", ".ISMIRROR", 0, 15, {0, 1, 0}},
    {"MEDIACTRL.VI.VIPORT", ".INPUTSRC", 0, 15, {0, 255, 255}},
    {"MEDIACTRL.VI.VIPORT.ENABLE.", "", 0, 15, {0, 1, 1}},
    {"MEDIACTRL.VO.DOUBLESCREENPOLICY", nullptr, 0, 0, {0, 4, 1}},
    {"MEDIACTRL.VO.UILOCATION", nullptr, 0, 0, {0, 15, 1}},
    {"MEDIACTRL.VO.PRIMARYVO", nullptr, 0, 0, {0, 15, 1}},
    {"MEDIACTRL.VO.ASSISTVO", nullptr, 0, 0, {0, 15, 1}},
    {"MEDIACTRL.VO.AUTODISMODE", nullptr, 0, 0, {0, 255, 1}},
    {"MEDIACTRL.VO.PIPPOSITION", nullptr, 0, 0, {0, 3, 1}},
    {"MEDIACTRL.VO.VOPORT", ".EXTENDMODE", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".WIDTH", 0, 7, {0, 3840, 3840}},
    {"MEDIACTRL.VO.VOPORT", ".HEIGHT", 0, 7, {0, 2160, 2160}},
    {"MEDIACTRL.VO.VOPORT", ".ISPROGRESSIVE", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".FRAMERATE", 0, 7, {1, 120, 60}},
    {"MEDIACTRL.VO.VOPORT", ".OUTPUTAUDIO", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".ISLOCALMAIN", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".ISREMOTEMAIN", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".ISAUX", 0, 7, {0, 1, 1}},
    {"MEDIACTRL.VO.VOPORT", ".OUTPUTMODE", 0, 7, {0, 9, 0}},
    {"MEDIACTRL.VO.LAYOUTMODE", nullptr, 0, 0, {0, 1, 0}},
    {"MEDIACTRL.VO.VOPORT.ENABLE.", "", 0, 5, {0, 1, 1}},
};

std::map<std::string, MediaConfigKeyBounds> BuildTable()
{
    std::map<std::string, MediaConfigKeyBounds> table;
    for (const KeyRow &row : kRows) {
        if (row.suffix == nullptr) {
            table.emplace(row.prefix, row.bounds);
            continue;
        }
        for (int n = row.first; n <= row.last; ++n) {
            table.emplace(std::string(row.prefix) + std::to_string(n) + row.suffix, row.bounds);
        }
    }
    return table;
}

const std::map<std::string, MediaConfigKeyBounds> g_table = BuildTable();

} // namespace

const std::map<std::string, MediaConfigKeyBounds> &MediaConfigKeyTable()
{
    return g_table;
}

int32_t MediaConfigParseInt(const char *text, bool *overflow)
{
    errno = 0;
    long value = std::strtol(text == nullptr ? "" : text, nullptr, 10);
    bool over = errno == ERANGE;
    if (value > INT_MAX) {
        value = INT_MAX;
        over = true;
    } else if (value < INT_MIN) {
        value = INT_MIN;
        over = true;
    }
    if (overflow != nullptr) {
        *overflow = over;
    }
    return static_cast<int32_t>(value);
}

int32_t MediaConfigApplyBounds(const std::string &key, int32_t value, bool overflow)
{
    auto it = g_table.find(key);
    if (it == g_table.end()) {
        return value;
    }
    const MediaConfigKeyBounds &b = it->second;
    if (overflow || value < b.minimum || value > b.maximum) {
        MediaConfigLogError(__LINE__, "Get isErr:%d, key:%s, value:%d is error!", overflow ? 1 : 0, key.c_str(),
                            value);
        return b.defaultValue;
    }
    return value;
}
