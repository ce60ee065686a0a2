/*
 * The three record kinds of the certificate index and their value texts. A field is the child
 * element, of any element name, whose "name" attribute is the field's name; the first wins.
 */
#include <tinyxml2.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cert_index.h"
#include "cert_util.h"

namespace cert {
namespace {

// The reader accepts counts and sizes up to 2^31 - 1. The writer prints whatever the uint32_t
// holds, so a value must stay within this limit to be readable again: "2147483648" in CerIndex
// makes the whole record unreadable.
constexpr uint32_t kIndexUintMax = 2147483647u;
constexpr uint32_t kIndexU16Max = 65535u;

const char kTypeChar[] = "char";
const char kTypeUint32[] = "uint32_t";
const char kTypeUint16[] = "uint16_t";

// Looks at direct children and steps over those without a "name" attribute. The element found
// still belongs to the document, so it must not be kept longer than that.
const tinyxml2::XMLElement *Field(const tinyxml2::XMLElement *record, const char *name)
{
    for (const tinyxml2::XMLElement *e = record->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char *n = e->Attribute("name");
        if (n != nullptr && std::strcmp(n, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

// A missing field gives false and leaves *out alone. A field that is present but has no text gives
// true and an empty string, which is the form Add writes for an empty value.
bool ReadText(const tinyxml2::XMLElement *record, const char *name, std::string *out)
{
    const tinyxml2::XMLElement *e = Field(record, name);
    if (e == nullptr) {
        return false;
    }
    const char *text = e->GetText();
    *out = text != nullptr ? text : "";
    return true;
}

// Stricter than ReadText: an element without text fails, because CertIndexReadUint refuses null.
// *out changes only on success, so an optional field keeps its earlier value.
bool ReadU32(const tinyxml2::XMLElement *record, const char *name, uint32_t max, uint32_t *out)
{
    const tinyxml2::XMLElement *e = Field(record, name);
    return e != nullptr && CertIndexReadUint(e->GetText(), max, out);
}

// Reads into 32 bits first so the range is checked before narrowing: "65536" is refused here,
// where a plain cast would turn it into 0.
bool ReadU16(const tinyxml2::XMLElement *record, const char *name, uint16_t *out)
{
    uint32_t v = 0;
    if (!ReadU32(record, name, kIndexU16Max, &v)) {
        return false;
    }
    *out = static_cast<uint16_t>(v);
    return true;
}

/* "1" is on, any other readable number off; absent or unreadable stays on. */
bool ReadAlarm(const tinyxml2::XMLElement *record)
{
    uint32_t v = 0;
    if (!ReadU32(record, "CerAlarm", kIndexUintMax, &v)) {
        return true;
    }
    return v == 1u;
}

// The new element is made by the record's own document, since tinyxml2 links only nodes of the
// same document. That document also frees it, so nothing is released here, not even on failure.
bool Add(tinyxml2::XMLElement *record, const char *name, const char *type, const std::string &text)
{
    tinyxml2::XMLElement *val = record->GetDocument()->NewElement("val");
    if (val == nullptr) {
        return false;
    }
    val->SetAttribute("name", name);
    val->SetAttribute("type", type);
    // Without text the element is still added. The field must exist, because the readers treat an
    // absent one as a broken record.
    if (!text.empty()) {
        val->SetText(text.c_str());
    }
    return record->InsertEndChild(val) != nullptr;
}

bool AddChar(tinyxml2::XMLElement *record, const char *name, const std::string &text)
{
    return Add(record, name, kTypeChar, text);
}

bool AddU32(tinyxml2::XMLElement *record, const char *name, uint32_t value)
{
    // The longest value, 4294967295, needs ten digits and the terminator.
    char text[16];
    (void)std::snprintf(text, sizeof(text), "%u", value);
    return Add(record, name, kTypeUint32, text);
}

}  // namespace

std::string CertIndexPath()
{
    const std::string dir = CertStoreDir();
    return dir.empty() ? std::string() : dir + kPathSeparator + CERT_INDEX_FILE;
}

std::string CertIndexBackupPath()
{
    const std::string dir = CertBackupDir();
    // Joined without a separator, unlike the index path above, so the directory text has to end in
    // one for the file to land inside it.
    return dir.empty() ? std::string() : dir + CERT_INDEX_FILE;
}

bool CertIndexReadUint(const char *text, uint32_t max, uint32_t *out)
{
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    // The limit is checked after each digit, so v is at most max before the next multiplication
    // and cannot overflow 64 bits. With max 65535, "65536" passes 6553, reaches 65536 and fails.
    // Leading zeros are accepted: "007" is 7.
    uint64_t v = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        if (v > max) {
            return false;
        }
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Goes through the text once, collecting characters until a comma or the end closes a token.
// Spaces are dropped wherever they stand, and empty tokens are skipped: "0x10, 1f,," gives {16,
// 31}. Null text, an element without content, is a valid empty set. After a false the set may hold
// the tokens read before the bad one.
bool CertIndexReadTypes(const char *text, std::set<uint16_t> *out)
{
    out->clear();
    if (text == nullptr) {
        return true;
    }
    std::string token;
    const char *p = text;
    for (;;) {
        const char c = *p;
        if (c != ',' && c != '\0') {
            if (c != ' ') {
                token.push_back(c);
            }
            ++p;
            continue;
        }
        if (!token.empty()) {
            size_t i = 0;
            // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" keeps i
            // at 0 and is read as the number 0, stopping at the "x".
            if (token.size() > 2u && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') &&
                std::isxdigit(static_cast<unsigned char>(token[2])) != 0) {
                i = 2u;
            }
            if (std::isxdigit(static_cast<unsigned char>(token[i])) == 0) {
                return false;  // no number at the start (a '-' included)
            }
            uint32_t v = 0;
            // Reading ends at the first character that is no hexadecimal digit and the rest of the
            // token is ignored, so "12zz" is 0x12, or 18. The check in each round keeps v at 65535
            // or less before it is multiplied.
            for (; i < token.size() && std::isxdigit(static_cast<unsigned char>(token[i])) != 0; ++i) {
                const char d = token[i];
                v = v * 16u + static_cast<uint32_t>(d <= '9' ? d - '0' : (std::tolower(d) - 'a' + 10));
                if (v > kIndexU16Max) {
                    return false;
                }
            }
            out->insert(static_cast<uint16_t>(v));
            token.clear();
        }
        // Tested after the token is stored, so the last one counts although no comma follows it.
        if (c == '\0') {
            return true;
        }
        ++p;
    }
}

std::string CertIndexWriteTypes(const std::set<uint16_t> &types)
{
    std::string out;
    // Room for the longest text, "0xffff", and its terminator.
    char one[8];
    // The set iterates in ascending order, so equal sets give equal text: {31, 16} is written as
    // "0x10,0x1f".
    for (uint16_t t : types) {
        if (!out.empty()) {
            out.push_back(',');
        }
        (void)std::snprintf(one, sizeof(one), "0x%x", static_cast<unsigned>(t));
        out += one;
    }
    return out;
}

bool CertIndexReadSrv(const tinyxml2::XMLElement *record, CertificateInfo *out)
{
    const tinyxml2::XMLElement *types = nullptr;
    // The chain stops at the first field that fails, with the earlier members already assigned, so
    // *out is usable only after true. The types element is looked up inside the chain so that
    // GetText is never called on a null pointer.
    bool ok = ReadU32(record, "CerIndex", kIndexUintMax, &out->index) && ReadU16(record, "CerJksFlag", &out->jksFlag) &&
              ReadU16(record, "CerGmFlag", &out->gmFlag) &&
              ReadU32(record, "CerFileSize", kIndexUintMax, &out->certFileSize) &&
              ReadU32(record, "CerPrvKeyFileSize", kIndexUintMax, &out->prvKeyFileSize) &&
              ReadU32(record, "CerPrvKeyPwdFileSize", kIndexUintMax, &out->prvKeyPwdFileSize) &&
              ReadText(record, "CerIssuer", &out->issuer) && ReadText(record, "CerSn", &out->serial) &&
              ReadText(record, "CerSubject", &out->subject) && ReadText(record, "CerFileName", &out->certFileName) &&
              ReadText(record, "CerPrvKeyFileName", &out->prvKeyFileName) &&
              ReadText(record, "CerPrvKeyPwdFileName", &out->prvKeyPwdFileName) &&
              ReadText(record, "CerJksFileName", &out->jksFileName) &&
              (types = Field(record, "CerTypeFlag")) != nullptr && CertIndexReadTypes(types->GetText(), &out->srvTypes);
    // Everything from here on is optional. A record without digests still loads and leaves those
    // members as they were, and the alarm falls back to on.
    if (!ok) {
        return false;
    }
    (void)ReadText(record, "CerFileSHA256", &out->certSha256);
    (void)ReadText(record, "PrvKeyFileSHA256", &out->prvKeySha256);
    (void)ReadText(record, "PrvKeyPwdFileSHA256", &out->prvKeyPwdSha256);
    out->alarm = ReadAlarm(record);
    return true;
}

// Needs fewer fields than a service record: the GM flag, the key and password fields and the
// service types are not looked for and keep the values *out came with.
bool CertIndexReadCa(const tinyxml2::XMLElement *record, CertificateInfo *out)
{
    bool ok = ReadU32(record, "CerIndex", kIndexUintMax, &out->index) && ReadText(record, "CerIssuer", &out->issuer) &&
              ReadText(record, "CerSn", &out->serial) && ReadText(record, "CerSubject", &out->subject) &&
              ReadText(record, "CerFileName", &out->certFileName) && ReadU16(record, "CerJksFlag", &out->jksFlag) &&
              ReadText(record, "CerJksFileName", &out->jksFileName) &&
              ReadU32(record, "CerFileSize", kIndexUintMax, &out->certFileSize);
    if (!ok) {
        return false;
    }
    (void)ReadText(record, "CerFileSHA256", &out->certSha256);
    out->alarm = ReadAlarm(record);
    return true;
}

bool CertIndexReadCrl(const tinyxml2::XMLElement *record, CrlInfo *out)
{
    if (!ReadText(record, "CrlIssuer", &out->issuer) || !ReadText(record, "CrlFileName", &out->fileName)) {
        return false;
    }
    out->alarm = ReadAlarm(record);
    return true;
}

// Field names must stay the same as in CertIndexReadSrv, which finds fields by name. A failure
// stops the chain and leaves the element partly filled.
bool CertIndexWriteSrv(tinyxml2::XMLElement *record, const CertificateInfo &info)
{
    return AddU32(record, "CerIndex", info.index) && AddU32(record, "CerJksFlag", info.jksFlag) &&
           AddU32(record, "CerGmFlag", info.gmFlag) && AddU32(record, "CerFileSize", info.certFileSize) &&
           AddU32(record, "CerPrvKeyFileSize", info.prvKeyFileSize) &&
           AddU32(record, "CerPrvKeyPwdFileSize", info.prvKeyPwdFileSize) && AddChar(record, "CerIssuer", info.issuer) &&
           AddChar(record, "CerSn", info.serial) && AddChar(record, "CerSubject", info.subject) &&
           AddChar(record, "CerFileName", info.certFileName) &&
           AddChar(record, "CerPrvKeyFileName", info.prvKeyFileName) &&
           AddChar(record, "CerPrvKeyPwdFileName", info.prvKeyPwdFileName) &&
           AddChar(record, "CerJksFileName", info.jksFileName) &&
           Add(record, "CerTypeFlag", kTypeUint16, CertIndexWriteTypes(info.srvTypes)) &&
           AddChar(record, "CerFileSHA256", info.certSha256) && AddChar(record, "PrvKeyFileSHA256", info.prvKeySha256) &&
           AddChar(record, "PrvKeyPwdFileSHA256", info.prvKeyPwdSha256) &&
           AddU32(record, "CerAlarm", info.alarm ? 1u : 0u);
}

// The order differs from the service record. The readers here do not depend on it, as Field
// searches all children for each name.
bool CertIndexWriteCa(tinyxml2::XMLElement *record, const CertificateInfo &info)
{
    return AddU32(record, "CerIndex", info.index) && AddChar(record, "CerIssuer", info.issuer) &&
           AddChar(record, "CerSn", info.serial) && AddChar(record, "CerSubject", info.subject) &&
           AddChar(record, "CerFileName", info.certFileName) && AddU32(record, "CerJksFlag", info.jksFlag) &&
           AddChar(record, "CerJksFileName", info.jksFileName) && AddU32(record, "CerFileSize", info.certFileSize) &&
           AddChar(record, "CerFileSHA256", info.certSha256) && AddU32(record, "CerAlarm", info.alarm ? 1u : 0u);
}

bool CertIndexWriteCrl(tinyxml2::XMLElement *record, const CrlInfo &info)
{
    return AddChar(record, "CrlIssuer", info.issuer) && AddChar(record, "CrlFileName", info.fileName) &&
           AddU32(record, "CerAlarm", info.alarm ? 1u : 0u);
}

}  // namespace cert
