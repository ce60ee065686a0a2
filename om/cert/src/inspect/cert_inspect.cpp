/*
 * Carries out the certificate inspection items and reports their outcome. CertRegInspect connects
 * the client, loads the issuer markers and registers four handlers. Three of them gather records
 * from the certificate managers, build an XML document and store it through CertSaveInspectResult,
 * which puts the file's path and the outcome into the caller's record. The diagnosis handler
 * instead collects findings about the last imported CA and the service certificates in a summary,
 * turns it into a verdict and sends that itself. The markers are shared between calls under a
 * mutex and decide the issuer class shown in the list document.
 */
#include "cert_inspect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <tinyxml2.h>

#include "cert_config.h"
#include "cert_file.h"
#include "cert_frame.h"
#include "cert_manager.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_manager_srv.h"
#include "cert_requests.h"
#include "vyra_om_inspect_client.h"
#include "cert_util.h"

namespace cert {
namespace {

/* The declaration the result files' readers expect, with its single quotes. */
const char kDeclaration[] = "xml version='1.0' encoding='UTF-8'";
// Findings bring their own closing semicolon, because CertInspectSummary::Append joins them
// without a separator.
const char kCaError[] = "ca cert error;";
constexpr int64_t kDaySeconds = 86400;

// Guards g_markers. Both accessors copy the whole set under it, so a reader gets either the old
// markers or the new ones, never a mixture.
std::mutex g_markerMu;
CertInspectMarkers g_markers;

// Adds no leading zeros, so the dates below come out as 2025-3-7.
std::string Num(long v)
{
    return std::to_string(v);
}

// Uses localtime_r because localtime shares one buffer between threads. A time that cannot be
// converted gives a zeroed structure, which the formatters show as year 1900, month 1, day 0.
struct tm LocalTm(uint64_t seconds)
{
    struct tm out {};
    const time_t t = static_cast<time_t>(seconds);
    if (localtime_r(&t, &out) == nullptr) {
        std::memset(&out, 0, sizeof(out));
    }
    return out;
}

/* A result the verification counts as having run: clean, expired or not yet valid. */
bool VerificationRan(uint32_t r)
{
    return r == 0u || r == kCertErrOverdue || r == kCertErrNotYetValid;
}

// The printer's size counts the terminating null, so it is taken off: a text of three characters
// reports four.
std::string Print(tinyxml2::XMLDocument &doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// An empty text still leaves an empty element, so the fields of an entry stay in place even
// without a value. The document owns the element returned.
tinyxml2::XMLElement *Child(tinyxml2::XMLElement *parent, const char *name, const std::string &text)
{
    tinyxml2::XMLElement *e = parent->InsertNewChildElement(name);
    if (!text.empty()) {
        e->SetText(text.c_str());
    }
    return e;
}

// The declaration has to be the first node of the document, hence its insertion before the root.
// Passing the text explicitly replaces the library's default declaration, which uses double
// quotes.
tinyxml2::XMLElement *NewRoot(tinyxml2::XMLDocument &doc, const char *name)
{
    doc.InsertEndChild(doc.NewDeclaration(kDeclaration));
    return doc.InsertEndChild(doc.NewElement(name))->ToElement();
}

void AppendShortCert(tinyxml2::XMLElement *root, const CertificateInfo &c)
{
    tinyxml2::XMLElement *e = root->InsertNewChildElement("cert");
    Child(e, "issuer", c.issuer);
    Child(e, "SN", c.serial);
    Child(e, "validity", CertFormatValidity(c.notBefore, c.notAfter));
}

// Without a model the product elements are left out altogether instead of being written empty.
void AppendProduct(tinyxml2::XMLElement *e, const CertListDevice &device)
{
    if (device.model.empty()) {
        return;
    }
    Child(e, "ProductName", device.model);
    Child(e, "ProductVersion", device.version);
    Child(e, "PatchVersion", device.version);
}

void AppendClass(tinyxml2::XMLElement *e, const std::string &issuer)
{
    // Starts zeroed, so the element is added with empty text if formatting fails.
    char text[16] = {0};
    if (std::snprintf(text, sizeof(text), "%u", CertClassifyIssuer(issuer)) < 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "sprintf_s fail!");
    }
    Child(e, "CertificateType", text);
}

}  // namespace

// Reads the markers from the configuration, publishes them for CertClassifyIssuer and also returns
// them. Keys that cannot be read are no error here; they leave their marker empty.
CertInspectMarkers CertLoadInspectMarkers()
{
    CertInspectMarkers markers;
    // Leaves *out as it was when the key cannot be read or its text is over the limit. An
    // oversized marker is thus treated like an absent one and is never cut short, since a
    // shortened marker would match more issuers.
    auto read = [](const std::string &key, std::string *out) {
        std::string text;
        if (CertConfigReadText(key.c_str(), &text) != 0u) {
            return;
        }
        if (text.size() > kInspectMarkerMax) {
            CERT_SRV_LOG(CERT_SRV_ERR, "inspect marker too long: %s", key.c_str());
            return;
        }
        *out = text;
    };
    for (uint32_t i = 1u; i <= kInspectOwnCaMarkers; ++i) {
        std::string marker;
        read(CERT_CFG_INSPECT_OWN_CA_MARKER + std::to_string(i), &marker);
        // The numbering must have no gaps: with markers 1 and 3 configured but not 2, the list
        // ends after the first.
        if (marker.empty()) {
            break;
        }
        markers.ownCa.push_back(marker);
    }
    read(CERT_CFG_INSPECT_EQUIPMENT_CA_MARKER, &markers.equipmentCa);
    read(CERT_CFG_INSPECT_ROOT_CA_MARKER, &markers.rootCa);
    CertSetInspectMarkers(markers);
    return markers;
}

void CertSetInspectMarkers(const CertInspectMarkers &markers)
{
    std::lock_guard<std::mutex> lock(g_markerMu);
    g_markers = markers;
}

// Hands out a copy, so callers can search it without holding the lock.
CertInspectMarkers CertGetInspectMarkers()
{
    std::lock_guard<std::mutex> lock(g_markerMu);
    return g_markers;
}

// Looks for the markers as case-sensitive substrings of the issuer. The own CA markers come first
// and win when an issuer contains markers of both classes. Empty own markers are passed over, and
// kIssuerOther needs both the equipment and the root marker to be set.
uint32_t CertClassifyIssuer(const std::string &issuer)
{
    const CertInspectMarkers m = CertGetInspectMarkers();
    for (const std::string &own : m.ownCa) {
        if (!own.empty() && issuer.find(own) != std::string::npos) {
            return kIssuerOwnCa;
        }
    }
    // An empty equipment or root marker is found in every issuer.
    if (issuer.find(m.equipmentCa) != std::string::npos || issuer.find(m.rootCa) != std::string::npos) {
        return kIssuerEquipmentOrRoot;
    }
    return kIssuerOther;
}

// struct tm counts years from 1900 and months from 0: year 125, month 2, day 7 is printed as
// 2025-3-7. A ten-year certificate from that day reads "2025-3-7~2035-3-7".
std::string CertFormatValidity(const struct tm &from, const struct tm &to)
{
    return Num(from.tm_year + 1900L) + "-" + Num(from.tm_mon + 1L) + "-" + Num(from.tm_mday) + "~" +
           Num(to.tm_year + 1900L) + "-" + Num(to.tm_mon + 1L) + "-" + Num(to.tm_mday);
}

std::string CertFormatDateTime(const struct tm &t)
{
    return Num(t.tm_year + 1900L) + "/" + Num(t.tm_mon + 1L) + "/" + Num(t.tm_mday) + " " + Num(t.tm_hour) + ":" +
           Num(t.tm_min) + ":" + Num(t.tm_sec);
}

// Gives the day on which the alarm for an expiry date starts, in local time: an end of 2025/3/31
// 12:00 with 30 days gives "2025/3/1". The result is empty when the date cannot be calculated, and
// the list document then shows an empty element.
std::string CertFormatAlarmDate(const struct tm &end, uint32_t days)
{
    struct tm copy = end;
    // Lets mktime work out whether daylight saving applies on that date. The copy is needed
    // because mktime normalises the structure it is given.
    copy.tm_isdst = -1;
    // mktime returns -1 on failure, but -1 is also the second before the epoch. Clearing errno
    // first lets the test below tell the two apart.
    errno = 0;
    const time_t seconds = mktime(&copy);
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "mktime error!");
        return std::string();
    }
    // Multiplied in 64 bits, since a large threshold times 86400 would not fit in 32.
    const int64_t back = static_cast<int64_t>(days) * kDaySeconds;
    // Stops an alarm time before 1970, which would turn into a huge number when converted to the
    // unsigned argument of LocalTm. An end of 1970/1/11 with 30 days is refused here.
    if (static_cast<int64_t>(seconds) < back) {
        CERT_SRV_LOG(CERT_SRV_ERR, "threshold causes negative time!");
        return std::string();
    }
    const struct tm alarm = LocalTm(static_cast<uint64_t>(static_cast<int64_t>(seconds) - back));
    return Num(alarm.tm_year + 1900L) + "/" + Num(alarm.tm_mon + 1L) + "/" + Num(alarm.tm_mday);
}

// The threshold shows up only in the text for certificates about to expire. Any other state gives
// an empty string, which tells CertValidityDocument to leave the element out.
std::string CertOverdueText(uint32_t state, uint32_t thresholdDays)
{
    switch (state) {
        case kInspectExpired:
            return "Status:Expired";
        case kInspectValid:
            return "Status:Valid";
        case kInspectWillExpire:
            return "Status:Will expire in " + std::to_string(thresholdDays) + " days";
        default:
            return std::string();
    }
}

// Judges the certificate file itself and not the dates held in the record. A file that cannot be
// read or parsed yields kInspectUnknown, which has no text of its own in CertOverdueText.
uint32_t CertGetFileOverdueType(const CertificateInfo &record, uint32_t thresholdDays)
{
    std::string text;
    if (CertReadFile(record.certFileName, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init cert info fail: read file:%s", BaseName(record.certFileName).c_str());
        return kInspectUnknown;
    }
    CertFile file;
    if (file.Parse(text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init expiresTime fail: parse file:%s", BaseName(record.certFileName).c_str());
        return kInspectUnknown;
    }
    return file.GetOverdueType(thresholdDays);
}

// Takes a finding whole or not at all, so the summary never ends in the middle of one. With a
// bound of 20 and 15 bytes held, five more bytes fit and six are refused. A shorter finding may
// still fit after a longer one was dropped.
bool CertInspectSummary::Append(const std::string &finding)
{
    if (text_.size() + finding.size() > bound_) {
        CERT_SRV_LOG(CERT_SRV_ERR, "inspect summary full, finding dropped");
        return false;
    }
    text_ += finding;
    return true;
}

// Condenses the checks of one CA file into one finding, empty when there is nothing to report. The
// order matters: checks that did not run are sorted out first, because the detailed text describes
// certificates that were really examined.
std::string CertCaFileFinding(const std::string &path, const CertCaFileCheck &check)
{
    if (!VerificationRan(check.caResult)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "verify cert failed, result: %u", check.caResult);
        return kCaError;
    }
    if (!VerificationRan(check.crlResult)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "verify cert failed, result: %u", check.crlResult);
        return kCaError;
    }
    // All five conditions must hold. An empty finding adds nothing to the summary, and an empty
    // summary is what later counts as "normal".
    if (check.pubKeyLenValid && check.signAlgValid && check.caResult == 0u && check.crlResult == 0u &&
        check.crlVerifyValid) {
        return std::string();
    }
    // An expired root.pem with a short key gives "ca cert root.pem:cert expired pubkey length
    // invalid;".
    std::string finding = "ca cert " + BaseName(path) + ":";
    // Either check may report the expiry. Testing both together keeps the text from appearing
    // twice.
    if (check.caResult == kCertErrOverdue || check.crlResult == kCertErrOverdue) {
        finding += "cert expired";
    }
    if (check.caResult == kCertErrNotYetValid || check.crlResult == kCertErrNotYetValid) {
        finding += "cert not active";
    }
    if (!check.pubKeyLenValid) {
        finding += " pubkey length invalid";
    }
    if (!check.signAlgValid) {
        finding += " sign algorithm invalid";
    }
    if (!check.crlVerifyValid) {
        finding += " revocation status is abnormal";
    }
    return finding + ";";
}

// An empty summary means success with the detail "normal"; any finding means failure with the
// findings as the detail.
void CertFillVerdict(const std::string &summary, const char *itemName, InspectItemResult *out)
{
    // Clears the whole record first, so no old bytes remain behind the shorter texts when it is
    // sent.
    std::memset(out, 0, sizeof(*out));
    const std::string data = summary.empty() ? std::string("normal") : summary;
    // The summary is bounded below the data's size; the copies cannot be cut.
    std::snprintf(out->itemName, sizeof(out->itemName), "%s", itemName);
    std::snprintf(out->result, sizeof(out->result), "%s", summary.empty() ? INSPECT_RESULT_SUCCESS : INSPECT_RESULT_FAIL);
    std::snprintf(out->detail, sizeof(out->detail), "%s", data.c_str());
}

std::string CertPresetDocument(const std::vector<CertificateInfo> &certs)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = NewRoot(doc, "InspectResult");
    for (const CertificateInfo &c : certs) {
        AppendShortCert(root, c);
    }
    return Print(doc);
}

// The threshold is used twice, to sort each certificate and to name the number of days in its
// text, so both must come from the same value. Each certificate file is read again while the
// document is built.
std::string CertValidityDocument(const std::vector<CertificateInfo> &certs, uint32_t thresholdDays)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = NewRoot(doc, "InspectResult");
    for (const CertificateInfo &c : certs) {
        AppendShortCert(root, c);
        const std::string overdue = CertOverdueText(CertGetFileOverdueType(c, thresholdDays), thresholdDays);
        // The last child of the root is the entry AppendShortCert has just added, so this must run
        // before the next certificate is appended.
        if (!overdue.empty()) {
            Child(root->LastChildElement(), "overdueType", overdue);
        }
    }
    return Print(doc);
}

// Lists the certificates first and then the CRLs, both as "cert" elements with the same fields, so
// one layout serves for both. A CRL has no subject or serial number to show and gets empty
// elements there.
std::string CertListDocument(const std::vector<CertListRow> &certs, const std::vector<CertCrlRow> &crls,
                             const CertListDevice &device, uint32_t certThresholdDays, uint32_t crlThresholdDays)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = NewRoot(doc, "CertList");
    for (const CertListRow &row : certs) {
        const CertificateInfo &c = row.record;
        tinyxml2::XMLElement *e = root->InsertNewChildElement("cert");
        AppendProduct(e, device);
        Child(e, "CertificateName", c.certFileName);
        Child(e, "ValidFrom", CertFormatDateTime(c.notBefore));
        Child(e, "ValidTo", CertFormatDateTime(c.notAfter));
        Child(e, "Issuer", c.issuer);
        Child(e, "Subject", std::string());
        Child(e, "SerialNumber", c.serial);
        AppendClass(e, c.issuer);
        // "1" stands for every CA and for a service certificate with more than one service type:
        // types {16, 31} give "1", while {16} or an empty set gives "0".
        Child(e, "CertificateStatus", row.ca || c.srvTypes.size() > 1u ? "1" : "0");
        Child(e, "DeviceESN", device.esn);
        Child(e, "AlarmReportedTime", CertFormatAlarmDate(c.notAfter, certThresholdDays));
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "crl list num:%d", static_cast<int>(crls.size()));
    for (const CertCrlRow &crl : crls) {
        // The update times are seconds since the epoch. They are converted once, and the end is
        // used again for the alarm date below.
        const struct tm from = LocalTm(crl.thisUpdate);
        const struct tm to = LocalTm(crl.nextUpdate);
        tinyxml2::XMLElement *e = root->InsertNewChildElement("cert");
        AppendProduct(e, device);
        Child(e, "CertificateName", crl.name);
        Child(e, "ValidFrom", CertFormatDateTime(from));
        Child(e, "ValidTo", CertFormatDateTime(to));
        Child(e, "Issuer", crl.issuer);
        Child(e, "Subject", std::string());
        Child(e, "SerialNumber", std::string());
        AppendClass(e, crl.issuer);
        Child(e, "CertificateStatus", "1");
        Child(e, "DeviceESN", device.esn);
        Child(e, "AlarmReportedTime", CertFormatAlarmDate(to, crlThresholdDays));
    }
    return Print(doc);
}

// Stores one result document and fills in the outcome. The detail receives the path on failure
// too, so the result text or the return value has to be checked before the file is used. The item
// name in the record is not touched.
uint32_t CertSaveInspectResult(const std::string &folder, const char *fileName, const std::string &text,
                               InspectItemResult *out)
{
    const std::string path = folder + "/" + fileName;
    // The results list the device's certificates, serial numbers and identity: for the
    // service's user only, as the store beside them.
    uint32_t ret = WriteBufToFile(path, reinterpret_cast<const uint8_t *>(text.data()), text.size(), kModePrivate);
    // Without file storage the writer stores nothing and says so only in its log: a path that
    // names no file is no result.
    if (ret == 0u && !CertFileExists(path)) {
        // The writer reported no error, so a non-zero code is put in here to make the callers and
        // the record see a failure.
        ret = 1u;
    }
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "save inspect result fail: %s", path.c_str());
    }
    std::snprintf(out->result, sizeof(out->result), "%s", ret == 0u ? INSPECT_RESULT_SUCCESS : INSPECT_RESULT_FAIL);
    std::snprintf(out->detail, sizeof(out->detail), "%s", path.c_str());
    return ret;
}

}  // namespace cert

namespace cert {
namespace {

constexpr uint32_t kBfcpSrvType = 263u;
constexpr uint32_t kGmSrvType = 259u;

// A missing service manager counts as a missing certificate, so it leads to a finding and is not
// passed over.
bool HasSrvCert(uint32_t type)
{
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    // Only presence counts; the fetched texts, key and password are wiped as the content goes.
    SrvCertContent content;
    return srv != nullptr && srv->GetServiceCert(type, &content) == 0u;
}

/* 1 when the switch could not be read (the check is skipped), else 0 with the value. */
uint32_t ReadGmSwitch(uint32_t *value)
{
    std::string text;
    if (CertConfigReadText(CERT_CFG_DOMESTIC_ENCRYPTION, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get u32  config fail");
        return 1u;
    }
    if (CertStrToU32InRange(text.c_str(), value, 0u, UINT32_MAX) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "parse u32 config val fail");
        return 1u;
    }
    return 0u;
}

// Checks what the last CA import left behind, which may be one file or a directory of files. Every
// failure on the way to the files adds one finding and ends the check, so a broken path cannot
// pass as "normal".
void DiagCaFiles(CertInspectSummary *s)
{
    CertFilePathInfo last{};
    if (!CertLastImportPath(CERT_FILE_TYPE_CA, &last)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get ca cert path fail");
        s->Append(kCaError);
        return;
    }
    // The field is a fixed array. strnlen stops at its end even if no terminator is there.
    const std::string path(last.certFileName, strnlen(last.certFileName, sizeof(last.certFileName)));
    // stat follows symbolic links, so a link to a file or directory is treated as its target.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "path not exist %s", path.c_str());
        CERT_SRV_LOG(CERT_SRV_ERR, "ca cert validation fail");
        s->Append(kCaError);
        return;
    }
    // Findings about the files are kept apart from the caller's summary, because the GM rule at
    // the end has to know whether this CA alone was without findings.
    CertInspectSummary ca;
    bool isGm = false;
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = opendir(path.c_str());
        if (dir == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Failed to open directory");
            CERT_SRV_LOG(CERT_SRV_ERR, "ca cert validation fail");
            s->Append(kCaError);
            return;
        }
        uint32_t files = 0;
        while (struct dirent *e = readdir(dir)) {
            const std::string entry = path + "/" + e->d_name;
            struct stat es {};
            // Leaves out "." and "..", subdirectories and entries that cannot be examined; the
            // search does not go deeper.
            if (stat(entry.c_str(), &es) == 0 && S_ISREG(es.st_mode)) {
                CertInspectVerifyCaFile(entry, &ca, &isGm);
                // Counts the files examined, whatever their result, so zero means that the
                // directory held no regular file.
                ++files;
            }
        }
        closedir(dir);
        if (files == 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "no file found");
            s->Append("no ca file found;");
            return;
        }
        // With several files isGm describes only one of them, depending on the order of the
        // directory, so the GM rule below is not applied.
        if (files > 1u) {
            s->Append(ca.Text());
            return;
        }
    } else if (S_ISREG(st.st_mode)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "path is a regular file");
        CertInspectVerifyCaFile(path, &ca, &isGm);
    } else {
        CERT_SRV_LOG(CERT_SRV_ERR, "path is not a file or directory");
        CERT_SRV_LOG(CERT_SRV_ERR, "ca cert validation fail");
        s->Append(kCaError);
        return;
    }
    // A single CA that is only a GM one cannot serve the international links.
    if (isGm && ca.Empty()) {
        // A GM certificate with findings does not come here: its detailed text is passed on below
        // instead of this general error.
        CERT_SRV_LOG(CERT_SRV_ERR, "only gm cert is normal.");
        s->Append(kCaError);
        return;
    }
    s->Append(ca.Text());
}

bool ValidRecord(InspectItemResult *msg)
{
    if (msg == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "inspectionMsg is null");
        return false;
    }
    return true;
}

// Service certificates come before CA certificates. Both managers are given the same vector, so
// the second call must add to it and not replace it. A manager that does not exist contributes
// nothing.
void CollectAll(std::vector<CertificateInfo> *out)
{
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        (void)srv->GetUniqueCertList(out);
    }
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        (void)ca->GetUniqueCertList(out);
    }
}

/* The CRLs of the business list as the list document shows them. */
std::vector<CertCrlRow> BusinessCrls()
{
    std::vector<CertCrlRow> rows;
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    if (crl == nullptr) {
        return rows;
    }
    const CertKindPair business{CERT_FILE_TYPE_CRL, 2u};
    uint32_t num = crl->GetCrlNum(business);
    if (num == 0u) {
        return rows;
    }
    // Sized from the first count. The same num then goes into the fetch, which may change it.
    std::vector<CrlListEntry> entries(num);
    if (crl->GetCrlList(business, &num, entries.data()) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl list fail");
        return rows;
    }
    // Bounded by the array as well as by the returned count, so a larger count cannot lead past
    // the entries allocated.
    for (uint32_t i = 0; i < num && i < entries.size(); ++i) {
        const CrlListEntry &e = entries[i];
        CertCrlRow row;
        row.name.assign(e.fileName, strnlen(e.fileName, sizeof(e.fileName)));
        row.issuer.assign(e.issuer, strnlen(e.issuer, sizeof(e.issuer)));
        // A negative time becomes 0, the epoch. Cast directly to unsigned it would be a date far
        // in the future.
        row.thisUpdate = e.lastUpdate < 0 ? 0u : static_cast<uint64_t>(e.lastUpdate);
        row.nextUpdate = e.nextUpdate < 0 ? 0u : static_cast<uint64_t>(e.nextUpdate);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Verifies one CA file, then its revocation state, and appends the combined finding. *isGm is set
// from the file verified and stays unchanged when the path is refused at the start.
void CertInspectVerifyCaFile(const std::string &path, CertInspectSummary *caSummary, bool *isGm)
{
    // The path must fit the fixed field of CertFilePathInfo with its terminator, so a length equal
    // to the field's size is already too long.
    if (path.size() >= sizeof(CertFilePathInfo::certFileName)) {
        caSummary->Append(kCaError);
        return;
    }
    CertVerifyResult result{};
    // Starts as valid, so the revocation status counts against the file only if one of the checks
    // below clears it.
    result.crlVerifyValid = 1u;
    CertCaFileCheck check;
    check.caResult = CheckCaCertFile(path, &result);
    *isGm = result.isGmCert != 0u;
    CERT_SRV_LOG(CERT_SRV_INFO, "verify %s", ("ca cert " + BaseName(path)).c_str());
    // Revocation is checked only for a certificate whose verification ran. Otherwise crlResult
    // keeps its initial value, which has no influence, as CertCaFileFinding returns on caResult
    // first. Without a CRL manager the check counts as failed and not as skipped.
    if (check.caResult == 0u || check.caResult == kCertErrOverdue || check.caResult == kCertErrNotYetValid) {
        CertManagerCrl *crl = CertManagerCrl::GetInstance();
        check.crlResult = crl != nullptr ? crl->CheckCertRevoked(path, &result) : CERT_ERR_FAIL;
    }
    // The flags are taken after both checks, because the revocation check is given the same result
    // structure.
    check.pubKeyLenValid = result.isPubKeyLenValid != 0u;
    check.signAlgValid = result.isSignAlgValid != 0u;
    check.crlVerifyValid = result.crlVerifyValid != 0u;
    caSummary->Append(CertCaFileFinding(path, check));
}

// Runs the checks in a fixed order, CA files, BFCP certificate, GM certificate, and one failure
// does not stop the next. With a good CA, the switch on and both service certificates missing, the
// text is "bfcp cert error;gm cert error;".
std::string CertInspectDiagSummary()
{
    CERT_SRV_LOG(CERT_SRV_INFO, "enter inspect diag valid proc");
    CertInspectSummary s;
    DiagCaFiles(&s);
    CERT_SRV_LOG(CERT_SRV_INFO, "cert SIP BFCP validation");
    if (!HasSrvCert(kBfcpSrvType)) {
        s.Append("bfcp cert error;");
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "cert gm validation");
    uint32_t gm = 0;
    // Any non-zero value switches the check on. A switch that cannot be read skips it without a
    // finding, so that case shows only in the log.
    if (ReadGmSwitch(&gm) == 0u) {
        if (gm == 0u) {
            CERT_SRV_LOG(CERT_SRV_INFO, "gm switch is off no need to validate");
        } else if (!HasSrvCert(kGmSrvType)) {
            s.Append("gm cert error;");
        }
    }
    return s.Text();
}

// Reports the preset certificates, those of the services and then the CAs. The errors of both
// queries are ignored: the document is written with what was found, and with an empty root if
// there was nothing.
void CertInspectPresetStatus(const char *, uint32_t, InspectItemResult *msg)
{
    if (!ValidRecord(msg)) {
        return;
    }
    std::vector<CertificateInfo> certs;
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        (void)srv->GetInitialCertsInUse(&certs);
    }
    (void)GetPresetCaCerts(&certs);
    if (CertSaveInspectResult(CertStoreDir(), CERT_INSPECT_PRESET_FILE, CertPresetDocument(certs), msg) == 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "Inspect the usage status of initial cert Successful");
    }
}

// Covers service and CA certificates but no CRLs, which appear in the list document.
void CertInspectValidity(const char *, uint32_t, InspectItemResult *msg)
{
    if (!ValidRecord(msg)) {
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "enter inspect validity ver3");
    std::vector<CertificateInfo> certs;
    CollectAll(&certs);
    const std::string doc = CertValidityDocument(certs, GetExpiredThreshold(1u));
    if (CertSaveInspectResult(CertStoreDir(), CERT_INSPECT_VALIDITY_FILE, doc, msg) == 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "Inspect the Validity of cert Successful");
    }
}

void CertInspectList(const char *, uint32_t, InspectItemResult *msg)
{
    if (!ValidRecord(msg)) {
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "enter inspect list");
    std::vector<CertListRow> rows;
    // Kept in two vectors because a record does not say whether it is a CA. The flag in
    // CertListRow is set from the vector a record came from.
    std::vector<CertificateInfo> srvCerts;
    std::vector<CertificateInfo> caCerts;
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        (void)srv->GetUniqueCertList(&srvCerts);
    }
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        (void)ca->GetUniqueCertList(&caCerts);
    }
    for (const CertificateInfo &c : srvCerts) {
        rows.push_back(CertListRow{c, false});
    }
    for (const CertificateInfo &c : caCerts) {
        rows.push_back(CertListRow{c, true});
    }
    // The platform's device management gives neither a terminal model nor a serial number.
    const std::string doc =
        CertListDocument(rows, BusinessCrls(), CertListDevice(), GetExpiredThreshold(0u), GetExpiredThreshold(2u));
    if (CertSaveInspectResult(CertStoreDir(), CERT_INSPECT_LIST_FILE, doc, msg) == 0u) {
        CERT_SRV_LOG(CERT_SRV_INFO, "Inspect the list of cert Successful");
    }
}

// Writes no file. The verdict goes into the record, and this handler sends it itself, which the
// other three do not do.
void CertInspectDiagValidity(const char *, uint32_t, InspectItemResult *msg)
{
    if (!ValidRecord(msg)) {
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "enter inspect diagnosis validity");
    CertFillVerdict(CertInspectDiagSummary(), CERT_INSPECT_DIAG_ITEM, msg);
    CERT_SRV_LOG(CERT_SRV_INFO, "Inspect Certificate result = %s, data = %s .", msg->result, msg->detail);
    const int ret = VyraOmInspectSendResult(msg);
    if (ret != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "VyraOmInspectSendResult failed! ret = %u.", static_cast<unsigned>(ret));
    }
}

// The client must be initialised before handlers are registered, and the markers are loaded in
// between, so that they are in place before a handler can be called. Both failures end in the log,
// as the caller gets no return value.
void CertRegInspect()
{
    // The length excludes the terminator. This works only while CERT_INSPECT_CLIENT is a literal
    // or an array, as sizeof of a pointer would give the wrong number.
    int ret = VyraOmInspectClientInit(CERT_INSPECT_CLIENT, static_cast<uint32_t>(sizeof(CERT_INSPECT_CLIENT) - 1u));
    if (ret != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "inspect init fail");
        CERT_SRV_LOG(CERT_SRV_ERR, "[CertRegInspect] InspectClientInit error, errorID = %d", ret);
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "inspect init success");
    (void)CertLoadInspectMarkers();
    // Pairs each item name with its handler. The diagnosis item shares its constant with
    // CertInspectDiagValidity, so the name registered and the name in the result sent stay the
    // same.
    struct Row {
        const char *name;
        InspectItemHandler handler;
    } rows[] = {
        {"cert_inspect_preset_status", CertInspectPresetStatus},
        {"cert_inspect_validity", CertInspectValidity},
        {"cert_inspect_list", CertInspectList},
        {CERT_INSPECT_DIAG_ITEM, CertInspectDiagValidity},
    };
    // The size, the loop limit and the count given to the registration must all match the number
    // of rows above. A new item needs all of them changed.
    InspectItemInfo items[4];
    // Fields not set in the loop reach the registration as zero.
    std::memset(items, 0, sizeof(items));
    for (size_t i = 0; i < 4u; ++i) {
        std::snprintf(items[i].itemName, sizeof(items[i].itemName), "%s", rows[i].name);
        items[i].handler = rows[i].handler;
        items[i].timeout = kInspectItemWaitMs;
    }
    ret = VyraOmInspectRegHandler(items, 4u);
    if (ret != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "inspect reg fail,ret--------%d", ret);
        CERT_SRV_LOG(CERT_SRV_ERR, "[CertRegInspect] InspectRegHandler error, errorID = %d", ret);
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "inspect reg success");
    CERT_SRV_LOG(CERT_SRV_INFO, "[CertRegInspect] Reg Inspect success!");
}

}  // namespace cert
