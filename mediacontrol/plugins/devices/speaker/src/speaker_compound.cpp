// The prompt sounds: the built-in catalogue loaded from the configuration folder, user sound
// files registered by path, the key-tone and speaker-test rules, and the end events.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media_json.h"
#include "speaker_manager.h"
#include "speaker_sounds.h"
#include "vyra_om_cust_util.h"

namespace {
using speaker_sounds::kBuiltIns;
using speaker_sounds::BuiltIn;
constexpr int32_t kTestSound = 23;
constexpr int32_t kVolumeTone = 24;
constexpr uint32_t kLastBuiltIn = 27;
constexpr size_t kPathRoom = sizeof(VyraAudioCompoundFile::path);
const uint32_t kKeyToneIds[] = {2, 7, 8, 9, 24, 11};

// User sounds live as long as the library: a path is loaded once, under the id it got first.
std::vector<VyraAudioCompoundFile> g_userCompounds;
int32_t g_nextUserCompoundId = 100;

std::string Slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

const VyraAudioCompoundFile *UserCompoundById(int32_t id)
{
    for (const VyraAudioCompoundFile &record : g_userCompounds) {
        if (static_cast<int32_t>(record.index) == id) {
            return &record;
        }
    }
    return nullptr;
}

bool IsKeyTone(int32_t id)
{
    return std::find(std::begin(kKeyToneIds), std::end(kKeyToneIds), static_cast<uint32_t>(id)) != std::end(kKeyToneIds);
}
} // namespace

void SpeakerManager::LoadAudio()
{
    const char *dir = VyraOmCustUtilGetCfgPath();
    if (dir == nullptr) {
        SPK_LOG(ERROR, "LoadAudio", "VyraOmCustUtilGetCfgPath error!");
        return;
    }
    std::string base = Slashes(dir);
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    base += speaker_sounds::kSoundFolder;
    for (const BuiltIn &entry : kBuiltIns) {
        const std::string path = base + entry.file;
        if (path.size() > kPathRoom - 1) {
            SPK_LOG(ERROR, "LoadAudio", "filePath is too long");
            continue;
        }
        VyraAudioCompoundFile record;
        std::memset(&record, 0, sizeof record);
        record.index = entry.id;
        std::memcpy(record.path, path.data(), path.size());
        const uint32_t ret = VyraAudioLoadCompound(&record);
        if (ret != 0) {
            SPK_LOG(ERROR, "LoadAudio", "load speaker, id:%d, failed:%#x!", static_cast<int>(entry.id), ret);
        }
    }
}

int32_t SpeakerManager::LoadUserCompound(const std::string &path, int32_t &compoundId)
{
    // Compared as stored ('/' separators): a path given with '\' is the same file, registered
    // once.
    const std::string normalised = Slashes(path);
    for (const VyraAudioCompoundFile &record : g_userCompounds) {
        if (normalised == std::string(record.path, strnlen(record.path, kPathRoom))) {
            compoundId = static_cast<int32_t>(record.index);
            return 0;
        }
    }
    if (path.empty()) {
        return 0;
    }
    ++g_nextUserCompoundId;
    VyraAudioCompoundFile record;
    std::memset(&record, 0, sizeof record);
    record.index = static_cast<uint32_t>(g_nextUserCompoundId);
    if (path.size() >= kPathRoom) {
        SPK_LOG(ERROR, "LoadUserCompound", "path is too long");
        --g_nextUserCompoundId;
        return -1;
    }
    std::memcpy(record.path, normalised.data(), normalised.size());
    SPK_LOG(INFO, "LoadUserCompound", "load user compound id[%d] path[%s]", g_nextUserCompoundId, record.path);
    const uint32_t ret = VyraAudioLoadCompound(&record);
    if (ret != 0) {
        --g_nextUserCompoundId;
        SPK_LOG(ERROR, "LoadUserCompound", "load compound Id:[%d] path[%s] failed:[%#x]!",
                static_cast<int>(record.index), path.c_str(), ret);
        return -1;
    }
    g_userCompounds.push_back(record);
    compoundId = static_cast<int32_t>(record.index);
    return 0;
}

int32_t SpeakerManager::PlayCompound(int32_t compoundId, int32_t playType, const std::string &path)
{
    if (LoadUserCompound(path, compoundId) != 0) {
        return -1;
    }
    const int keyToneMode = MediaConfigGetIntValue("MEDIACTRL.KEYTONEMODE");
    if (IsKeyTone(compoundId) && (testing || (keyToneMode == 0 && compoundId != kVolumeTone))) {
        SPK_LOG(ERROR, "PlayCompound", "play [%d] is blocked by audio test", static_cast<int>(compoundId));
        return -1;
    }
    if (static_cast<uint32_t>(compoundId) > kLastBuiltIn && UserCompoundById(compoundId) == nullptr) {
        SPK_LOG(ERROR, "PlayCompound", "compound id:%d is out of range :%d", static_cast<int>(compoundId),
                static_cast<int>(kLastBuiltIn));
        return -1;
    }
    if (testing) {
        (void)StopCompound();
    }
    const uint32_t ret = VyraAudioPlayCompound(static_cast<uint32_t>(compoundId), static_cast<uint32_t>(playType));
    if (ret != 0) {
        SPK_LOG(ERROR, "PlayCompound", "speaker call api failed:%#x, id:%d, type:%d!", ret, static_cast<int>(compoundId),
                static_cast<int>(playType));
        return -1;
    }
    UpdateDiagnoseStatus(compoundId);
    MediaLogger::TracePrint(MediaLogger::INFO, "PlayCompound", kSpeakerFile, __LINE__, "play compound %d, type %d",
                            static_cast<int>(compoundId), static_cast<int>(playType));
    return 0;
}

void SpeakerManager::SetTesting(bool on)
{
    testing = on;
    const uint8_t status = on ? 1 : 0;
    ForEachSpeakerObserver([status](SpeakerNotify &n) { n.OnDiagnoseStatusChange(0, status); });
}

void SpeakerManager::UpdateDiagnoseStatus(int32_t compoundId)
{
    if (compoundId == kTestSound) {
        SetTesting(true);
        SPK_LOG(INFO, "UpdateDiagnoseStatus", "speaker is testing, file id [%d]", static_cast<int>(kTestSound));
    } else if (testing) {
        SetTesting(false);
        SPK_LOG(INFO, "UpdateDiagnoseStatus", "speaker stop testing");
    }
}

int32_t SpeakerManager::StopCompound()
{
    const uint32_t ret = VyraAudioPlayCompound(0, 2);
    if (ret != 0) {
        SPK_LOG(ERROR, "StopCompound", "speaker stop compound failed:%#x!", ret);
        return -1;
    }
    if (testing) {
        SetTesting(false);
        SPK_LOG(INFO, "StopCompound", "speaker stop testing");
    }
    SPK_LOG(INFO, "StopCompound", "speaker stop succeed!");
    return 0;
}

int32_t SpeakerManager::GetDiagnoseStatus()
{
    return testing ? 1 : 0;
}

void SpeakerManager::OnCompoundEnd(const void *data)
{
    uint32_t id = 0;
    if (!speaker_events::ReadWord(data, speaker_events::kIdLen, id)) {
        return;
    }
    const VyraAudioCompoundFile *record = UserCompoundById(static_cast<int32_t>(id));
    MediaJson json;
    json["event"] = MediaJson(7);
    json["data"] = MediaJson(record != nullptr ? std::string(record->path, strnlen(record->path, kPathRoom))
                                                : std::string());
    const std::string text = json.ToStyledString();
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnSpeakerEvent(text); });
}

void SpeakerManager::OnTtsEnd(const void *data)
{
    uint32_t status = 0;
    if (!speaker_events::ReadWord(data, speaker_events::kIdLen, status)) {
        return;
    }
    MediaJson json;
    json["event"] = MediaJson(11);
    json["status"] = MediaJson(static_cast<int>(status));
    const std::string text = json.ToStyledString();
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnSpeakerEvent(text); });
}
