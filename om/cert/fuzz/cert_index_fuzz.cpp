// The index loader on any document: the lists read into maps (with the re-keying of upper-case
// serials), the masks, the GlobalSign names, and a record replaced in each list. No storage
// root is set, so no save reaches a file.
#include <string>

#include "cert_index.h"
#include "cert_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cert::CertXml &xml = cert::CertXml::Instance();
    if (xml.LoadIndexText(reinterpret_cast<const char *>(data), size) != 0u) {
        return 0;
    }
    for (uint32_t kind : {cert::kCertKindSrv, cert::kCertKindCa}) {
        for (uint32_t list : {cert::kCertListBusiness, cert::kCertListManager}) {
            cert::CertInfoMap map;
            (void)xml.LoadCertList(kind, map, list);
            // A record of the list written back under its key replaces the one read.
            if (!map.empty()) {
                const auto &first = *map.begin();
                (void)(kind == cert::kCertKindSrv ? xml.InsertSrvNode(first.first, *first.second)
                                                  : xml.InsertCaNode(first.first, *first.second, list));
                (void)xml.DeleteCertNode(kind, first.first, list);
            }
        }
    }
    for (uint32_t list : {cert::kCertListBusiness, cert::kCertListManager}) {
        cert::CrlInfoMap map;
        (void)xml.LoadCrlList(map, list);
        if (!map.empty()) {
            (void)xml.InsertCrlNode(map.begin()->first, *map.begin()->second, list);
        }
    }
    (void)xml.IsDefaultInitStepDone(3);
    (void)xml.SetCompatibilityStep(40, 1);
    (void)xml.HasPendingGlobalSignCa();
    (void)xml.AddGlobalSignChangedCa("gs");
    xml.ResetIndex();
    return 0;
}
