// Timing of API calls and masking of addresses in log lines. An InvokeNote made on entry of a
// call logs a warning when the call took longer than its limit and adds a note to the note
// record, which collects the notes of one operation and prints them when it took 100 ms or more.
#ifndef MEDIA_INVOKE_NOTE_H
#define MEDIA_INVOKE_NOTE_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_utils_export.h"

class VYRA_MEDIACONTROL_UTILS_API InvokeNote {
public:
    InvokeNote(const char *file, const char *function, uint32_t line, uint32_t limitMs);
    // Empty texts, line 0, limit 2000 ms: never warns.
    InvokeNote();
    ~InvokeNote();
    InvokeNote(const InvokeNote &) = delete;
    InvokeNote &operator=(const InvokeNote &) = delete;

private:
    uint64_t start_;
    uint64_t limit_;
    std::string file_;
    std::string function_;
    uint32_t line_;
};

VYRA_MEDIACONTROL_UTILS_API void InitNoteRecord(std::string name);
VYRA_MEDIACONTROL_UTILS_API void NoteRecord(std::string note);
VYRA_MEDIACONTROL_UTILS_API void PrintNoteRecord();

extern "C" {
// Writes address with its middle masked ("192.**.**.10", "fe80:0000:****:****:****:****:fe33:4455")
// into out; needs a size of 46 or more.
VYRA_MEDIACONTROL_UTILS_API void MediaCtrlIpAdapterFilterIpStr(const char *address, char *out, unsigned int size);
}

#endif
