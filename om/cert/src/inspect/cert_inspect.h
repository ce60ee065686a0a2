/*
 * The certificate service's inspection results: the text forms of validity and dates, the
 * classification of issuers, the bounded diagnosis summary and its verdict, and the three
 * result documents (preset certificates, validity, list) written next to the certificate store.
 *
 * The pieces here read no store: the item handlers gather records and hand them in, so the
 * documents and the verdict can be checked byte for byte.
 */
#ifndef CERT_INSPECT_H
#define CERT_INSPECT_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

#include "cert_index.h"
#include "vyra_om_inspect_engine_client.h"

namespace cert {

#define CERT_INSPECT_PRESET_FILE "certpresetinspectresult.xml"
#define CERT_INSPECT_VALIDITY_FILE "certoverdueinspectresult.xml"
#define CERT_INSPECT_LIST_FILE "certlistinspectresult.xml"
#define CERT_INSPECT_CLIENT "certinspect"
#define CERT_INSPECT_DIAG_ITEM "devm_cert_valid_ft"
#define CERT_CFG_DOMESTIC_ENCRYPTION "Conf.SecurityParam.domesticEncryption"
constexpr uint32_t kInspectItemWaitMs = 100u;

/* Configuration keys of the issuer markers; absent keys leave a marker empty. */
#define CERT_CFG_INSPECT_OWN_CA_MARKER "CERTIFICATE.INSPECT.OWNCAMARKER" /* followed by 1..4 */
#define CERT_CFG_INSPECT_EQUIPMENT_CA_MARKER "CERTIFICATE.INSPECT.EQUIPMENTCAMARKER"
#define CERT_CFG_INSPECT_ROOT_CA_MARKER "CERTIFICATE.INSPECT.ROOTCAMARKER"

/* The summary never grows past this many characters, so it always fits the result's data. */
constexpr size_t kInspectSummaryMax = 510u;
constexpr size_t kInspectMarkerMax = 63u;
constexpr uint32_t kInspectOwnCaMarkers = 4u;

/* Issuer classes of the list document. */
constexpr uint32_t kIssuerOwnCa = 0u;
constexpr uint32_t kIssuerEquipmentOrRoot = 1u;
constexpr uint32_t kIssuerOther = 2u;

/* Expiry states of a certificate file as the validity document shows them. */
constexpr uint32_t kInspectExpired = 0u;
constexpr uint32_t kInspectWillExpire = 1u;
constexpr uint32_t kInspectValid = 3u;
constexpr uint32_t kInspectUnknown = 4u;

struct CertInspectMarkers {
    std::vector<std::string> ownCa;  /* at most four, none empty */
    std::string equipmentCa;
    std::string rootCa;
};

/* Reads the markers from the configuration (texts over 63 characters are dropped, logged); the
 * own-CA list ends at the first empty marker. */
CertInspectMarkers CertLoadInspectMarkers();
void CertSetInspectMarkers(const CertInspectMarkers &markers);
CertInspectMarkers CertGetInspectMarkers();
uint32_t CertClassifyIssuer(const std::string &issuer);

/* "Y-M-D~Y-M-D" and "Y/M/D h:m:s", numbers without leading zeros. */
std::string CertFormatValidity(const struct tm &from, const struct tm &to);
std::string CertFormatDateTime(const struct tm &t);
/* The local date "Y/M/D" the given days before the end; empty when that lies before the epoch
 * or the end cannot be converted. */
std::string CertFormatAlarmDate(const struct tm &end, uint32_t days);
/* The overdueType text of a state; empty for a state that gets no element. */
std::string CertOverdueText(uint32_t state, uint32_t thresholdDays);
/* The expiry state of a record's certificate file (4 when it cannot be read or parsed). */
uint32_t CertGetFileOverdueType(const CertificateInfo &record, uint32_t thresholdDays);

/* The diagnosis summary: findings are added whole or not at all, so a full summary ends at a
 * finding's boundary and never exceeds its bound. */
class CertInspectSummary {
public:
    explicit CertInspectSummary(size_t bound = kInspectSummaryMax) : bound_(bound) {}
    bool Append(const std::string &finding);
    const std::string &Text() const { return text_; }
    bool Empty() const { return text_.empty(); }

private:
    size_t bound_;
    std::string text_;
};

/* What the two verifications of one CA file found. */
struct CertCaFileCheck {
    uint32_t caResult = 0;   /* the CA store's verification */
    uint32_t crlResult = 0;  /* the CRL store's verification */
    bool pubKeyLenValid = true;
    bool signAlgValid = true;
    bool crlVerifyValid = true;
};
/* The finding of one CA file labelled "ca cert <base name>", empty when it is clean. A result
 * other than 0, 4 (expired) or 19 (not yet valid) gives "ca cert error;". */
std::string CertCaFileFinding(const std::string &path, const CertCaFileCheck &check);

/* Result "success" and data "normal" for an empty summary, else "fail" and the summary. */
void CertFillVerdict(const std::string &summary, const char *itemName, InspectItemResult *out);

/* One listed record with the values the list document needs besides the certificate. */
struct CertListRow {
    CertificateInfo record;
    bool ca = false;
};
/* One business-list CRL. */
struct CertCrlRow {
    std::string name;
    std::string issuer;
    uint64_t thisUpdate = 0;
    uint64_t nextUpdate = 0;
};
struct CertListDevice {
    std::string model;    /* empty: no product elements */
    std::string version;
    std::string esn;
};

/* The documents' texts, declaration first. */
std::string CertPresetDocument(const std::vector<CertificateInfo> &certs);
std::string CertValidityDocument(const std::vector<CertificateInfo> &certs, uint32_t thresholdDays);
std::string CertListDocument(const std::vector<CertListRow> &certs, const std::vector<CertCrlRow> &crls,
                             const CertListDevice &device, uint32_t certThresholdDays, uint32_t crlThresholdDays);

/* Writes the text into the folder under the file name; the result is "success" with the path,
 * or "fail" with the path when the file could not be written. */
uint32_t CertSaveInspectResult(const std::string &folder, const char *fileName, const std::string &text,
                               InspectItemResult *out);

/* One CA file verified by the CA and CRL stores; its finding appended to the CA summary, the
 * file's GM flag into *isGm. */
void CertInspectVerifyCaFile(const std::string &path, CertInspectSummary *caSummary, bool *isGm);
/* The diagnosis summary of the CA files last imported by path, the SIP/BFCP certificate and,
 * with the domestic-encryption switch on, the GM certificate. */
std::string CertInspectDiagSummary();

/* The four items. */
void CertInspectPresetStatus(const char *param, uint32_t paramLen, InspectItemResult *msg);
void CertInspectValidity(const char *param, uint32_t paramLen, InspectItemResult *msg);
void CertInspectList(const char *param, uint32_t paramLen, InspectItemResult *msg);
void CertInspectDiagValidity(const char *param, uint32_t paramLen, InspectItemResult *msg);
/* Starts the client "certinspect" and registers the four items (each waited for 100 ms). */
void CertRegInspect();

}  // namespace cert

#endif
