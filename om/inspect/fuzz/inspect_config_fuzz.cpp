// The inspection configuration file on any bytes, and the item list answered from it.
#include <cstdint>
#include <memory>
#include <string>

#include "inspect_config.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("inspect_config_fuzz");
    const std::string path = dir.path() + "/inspect_config.xml";
    if (!vyra::test::WriteBytes(path, data, size)) {
        return 0;
    }
    inspect::InspectConfigMgr cfg;
    cfg.Load(path);
    std::unique_ptr<InspectDiagnoseList> list(new InspectDiagnoseList());
    cfg.FillList(list.get());
    return 0;
}
