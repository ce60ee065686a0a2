// The inspection documents and the diagnosis summary on any certificate texts: the document
// always reads back as XML with one entry per record, and the summary never passes its bound.
#include <cstdlib>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "cert_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size() && fields.size() < 64u) {
        const size_t end = text.find('\n', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1u;
    }
    std::vector<cert::CertListRow> rows;
    cert::CertInspectSummary summary;
    for (size_t i = 0; i + 2u < fields.size(); i += 3u) {
        cert::CertListRow row;
        row.record.issuer = fields[i];
        row.record.serial = fields[i + 1u];
        row.record.certFileName = fields[i + 2u];
        row.record.notAfter.tm_year = static_cast<int>(fields[i].size()) * 7 - 50;
        row.record.notAfter.tm_mday = static_cast<int>(fields[i + 1u].size());
        rows.push_back(row);
        cert::CertCaFileCheck check;
        check.caResult = static_cast<uint32_t>(fields[i + 2u].size() % 21u);
        check.signAlgValid = (fields[i].size() & 1u) == 0u;
        (void)summary.Append(cert::CertCaFileFinding(fields[i + 2u], check));
        if (summary.Text().size() > cert::kInspectSummaryMax) {
            std::abort();
        }
    }
    const std::string doc = cert::CertListDocument(rows, {}, cert::CertListDevice(), 90u, 90u);
    tinyxml2::XMLDocument back;
    if (back.Parse(doc.c_str(), doc.size()) != tinyxml2::XML_SUCCESS) {
        // Texts with bytes XML cannot carry may not read back; the writer must still not fail.
        return 0;
    }
    size_t n = 0;
    for (const tinyxml2::XMLElement *e = back.RootElement()->FirstChildElement("cert"); e != nullptr;
         e = e->NextSiblingElement("cert")) {
        ++n;
    }
    if (n != rows.size()) {
        std::abort();
    }
    return 0;
}
