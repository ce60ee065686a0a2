/*
 * The records of the certificate index "certinfolist.xml": what the index keeps of every
 * service certificate, CA certificate and CRL, and the maps the list loaders fill. The object
 * that reads and writes the file is CertXml (cert_xml.h).
 */
#ifndef CERT_INDEX_H
#define CERT_INDEX_H

#include <stdint.h>

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace cert {

/* A service or CA certificate of the store. The certificate managers add their own members;
 * these are the ones the index fills. */
struct CertificateInfo {
    uint32_t index = 0;
    uint16_t jksFlag = 0;
    uint16_t gmFlag = 0;
    uint32_t certFileSize = 0;
    uint32_t prvKeyFileSize = 0;
    uint32_t prvKeyPwdFileSize = 0;
    uint32_t keyBits = 0;
    struct tm notBefore {};
    struct tm notAfter {};
    std::string issuer;
    std::string serial;
    std::string subject;
    std::string certFileName;
    std::string prvKeyFileName;
    std::string prvKeyPwdFileName;
    std::string jksFileName;
    std::set<uint16_t> srvTypes;
    std::string certSha256;
    std::string prvKeySha256;
    std::string prvKeyPwdSha256;
    std::string handle;  // the managers' own; empty when read from the index
    /* The protected key password, kept here only when file storage is disabled. A copy of the
     * record owns its own bytes. */
    std::vector<uint8_t> secretData;
    bool alarm = true;
};

struct CrlInfo {
    std::string issuer;
    std::string fileName;
    bool alarm = true;
};

/* Maps of the list loaders: key → record; the caller owns the records. */
using CertInfoMap = std::map<std::string, std::unique_ptr<CertificateInfo>>;
using CrlInfoMap = std::map<std::string, std::unique_ptr<CrlInfo>>;

/* Record kinds of the certificate lists. */
constexpr uint32_t kCertKindSrv = 0u;
constexpr uint32_t kCertKindCa = 1u;
/* List indexes of the CA and CRL lists. */
constexpr uint32_t kCertListBusiness = 0u;
constexpr uint32_t kCertListManager = 1u;

#define CERT_INDEX_FILE "certinfolist.xml"
#define CERT_INDEX_VERSION "2.0"
/* A new index counts every compatibility step (bits 0 to 17) as done. */
constexpr uint32_t kCertNewCompatibilityMask = 262143u;

/* Index and backup paths below the storage root; empty without one. */
std::string CertIndexPath();
std::string CertIndexBackupPath();

/* Value texts of the index. Decimal digits only, the whole text, 0 to max. */
bool CertIndexReadUint(const char *text, uint32_t max, uint32_t *out);
/* Hexadecimal tokens between commas into a set; false when a token has no leading number,
 * is negative or does not fit 16 bits. */
bool CertIndexReadTypes(const char *text, std::set<uint16_t> *out);
/* Ascending "0x.." joined by ",". */
std::string CertIndexWriteTypes(const std::set<uint16_t> &types);

/* The record of one element; false when a required field is missing or unreadable. */
bool CertIndexReadSrv(const tinyxml2::XMLElement *record, CertificateInfo *out);
bool CertIndexReadCa(const tinyxml2::XMLElement *record, CertificateInfo *out);
bool CertIndexReadCrl(const tinyxml2::XMLElement *record, CrlInfo *out);
/* Adds the fields of a record kind to its element, in the order written; false when a field
 * cannot be added. */
bool CertIndexWriteSrv(tinyxml2::XMLElement *record, const CertificateInfo &info);
bool CertIndexWriteCa(tinyxml2::XMLElement *record, const CertificateInfo &info);
bool CertIndexWriteCrl(tinyxml2::XMLElement *record, const CrlInfo &info);

}  // namespace cert

#endif
