/*
 * The log collectors of the inspection configuration's collection list: the file copy, the
 * folder copy and the rotating-log copy, under the diagnosis folder "inspect/diag/log" of the
 * data root. Nothing in the service runs them yet: which operation should run the list is open.
 *
 * No shell and no external program is used: rotated logs are decompressed and packed into
 * their archive with zlib here, file times are set with utimensat, and symbolic links are never
 * followed (neither when copying nor when removing a tree).
 */
#ifndef INSPECT_LOG_COLLECT_H
#define INSPECT_LOG_COLLECT_H

#include <stdint.h>

#include <atomic>
#include <string>

namespace inspect {

// One running collection, owned by its caller.
struct CollectControl {
    std::atomic<uint8_t> arm{0};    // 1: the next folder copy starts the time-limit watch
    std::atomic<uint8_t> goOn{1};   // cleared by the watch when the time limit is reached
    uint32_t timeLimit = 0;         // seconds
    std::atomic<uint8_t> archive{0}; // 1 while the rotating-log copy runs
};

constexpr uint32_t kCollectMaxSteps = 60u;

// The data root (the device's "/data"): the storage directory unless a test set another.
std::string CollectDataRoot();
std::string CollectDiagDir();   // <data root>/inspect/diag/log
void CollectSetDataRootForTest(const std::string &root);

int InspectMkdirMulti(const std::string &path);
int InspectRemoveTree(const std::string &path);
void InspectCopyFile(const std::string &src, const std::string &dst, CollectControl &ctl);
void InspectCopyFolder(const std::string &src, const std::string &dst, CollectControl &ctl);
void InspectCopyDorlogs(const std::string &src, const std::string &dst, CollectControl &ctl);

// The time-limit watch: one-second steps while go-on is set, at most the limit and never more
// than 60, then go-on is cleared. Runs on its caller's thread.
void RunCollectWatch(CollectControl &ctl);

std::string MaskPath(const std::string &path);
bool HasDangerChar(const std::string &path);
// Packs one file into a gzip-compressed tar archive holding it under its base name.
bool PackTarGz(const std::string &file, const std::string &archive);
// Decompresses a gzip file.
bool Gunzip(const std::string &gz, const std::string &out);

}  // namespace inspect

#endif
