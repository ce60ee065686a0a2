// The platform's answer to the certificate event query as the fault report's answer handler hands
// it over (RestIdMgrParseEventStates): the download link, the certificate list and the storage
// folder's checks. The storage folder is a real one whose path is longer than a download path
// may be, so that an answer passing every check ends before its link would be fetched: the
// fuzzer's links never leave the machine.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "nms_ardenhall_upload.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace {

void Abort(const char *)
{
    __builtin_trap();
}

// A folder of its own below the temporary folder, 300 characters deep, removed at exit.
std::string LongStorage()
{
    std::string path = vyra::test::MakeProgramTempDir("nms_event_states");
    if (path.empty()) {
        Abort("no temporary folder");
    }
    while (path.size() < 300u) {
        path += "/" + std::string(60u, 's');
        if (mkdir(path.c_str(), 0700) != 0) {
            Abort("no storage folder");
        }
    }
    if (VyraOmCustUtilSetStoragePath(path.c_str(), static_cast<uint32_t>(path.size())) != VYRA_OM_CUST_OK) {
        Abort("storage folder refused");
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string storage = LongStorage();
    (void)storage;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const uint32_t ret = RestIdMgrParseEventStates(text.c_str());
    // Every answer ends refused: with this storage folder no download may start.
    if (ret != 1u) {
        Abort("an answer went on to its download");
    }
    return 0;
}
