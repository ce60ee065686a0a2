/*
 * The inspection configuration: the diagnosis items, the log-collection list and the capability
 * switch, read once from "inspect_config.xml" at service start, with built-in defaults.
 */
#ifndef INSPECT_CONFIG_H
#define INSPECT_CONFIG_H

#include <string>
#include <vector>

#include "inspect_common.h"

namespace tinyxml2 {
class XMLElement;
}

namespace inspect {

enum class Collector { FileCopy, FolderCopy, RotatingLogCopy };

#define INSPECT_LOG_PATH_LEN 80u

struct LogCollectEntry {
    char srcPath[INSPECT_LOG_PATH_LEN];
    char dstPath[INSPECT_LOG_PATH_LEN];
    uint32_t timeLimit;  // seconds
    Collector collector;
};

class InspectConfigMgr {
public:
    static InspectConfigMgr *Instance();
    // Reads the file; a missing or unreadable one gives the default items and no collection list.
    void Load(const std::string &path);
    // The file's place: "om/inspect_config.xml" under the configuration directory.
    static std::string DefaultPath();

    uint32_t ItemCount() const { return static_cast<uint32_t>(items_.size()); }
    // The reply of message 40: the first 256 items and their count.
    void FillList(InspectDiagnoseList *out) const;
    const std::vector<DiagnoseItem> &Items() const { return items_; }
    const std::vector<LogCollectEntry> &LogCollectList() const { return logs_; }
    bool ChrCapability() const { return chrCapability_; }

private:
    void LoadItems(const tinyxml2::XMLElement *root);
    void LoadLogs(const tinyxml2::XMLElement *root);
    void LoadChr(const tinyxml2::XMLElement *root);

    std::vector<DiagnoseItem> items_;
    std::vector<LogCollectEntry> logs_;
    bool chrCapability_ = false;
};

// The manager, or null when it could not be created.
extern InspectConfigMgr *g_inspectConfigMgr;

// Decimal text to u32: digits only, within range; false (out 0) otherwise, logged.
bool String2Uint32(const char *text, uint32_t *out);
// A number attribute of at most 9 characters; false (out 0) otherwise, logged.
bool TransUint32Attr(const tinyxml2::XMLElement *element, const char *name, uint32_t *out);

const std::vector<DiagnoseItem> &DefaultItems();
const std::vector<LogCollectEntry> &DefaultLogCollectList();

}  // namespace inspect

#endif
