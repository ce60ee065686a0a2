/*
 * The certificate index in memory and on disk: loading (or restoring from the backup, or
 * creating) the document, the list loaders, inserts and removals, the step masks and switch
 * flags. Every change is saved whole, atomically, and the save is checked.
 */
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "cert_frame.h"
#include "cert_index.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace cert {
namespace {

using tinyxml2::XMLElement;

constexpr uint32_t kIndexUintMax = 2147483647u;

const char kRootName[] = "CertTable";
const char kDefaultInitStep[] = "CertDefaultInitStep";
const char kZulChanged[] = "ZULCertIsChanged";
const char kZulUpdated[] = "ZULCertIsUpdated";
// CreateIndex does not write this element. It appears with the first SetOssaCertIsUpdated, and
// until then reads as not set.
const char kOssaUpdated[] = "OSSACertIsUpdated";
const char kCompatibilityStep[] = "CertCompatibilityStep";
const char kSrvList[] = "CertInfoListServer";
const char kCaList[] = "CertInfoListCA";
const char kManagerCaList[] = "CertInfoListManagerCA";
const char kCrlList[] = "CertInfoListCRL";
const char kManagerCrlList[] = "CertInfoListManagerCRL";
// Made with NewChild rather than NewList, so it carries no NumOfInst; its entries are found by
// walking them.
const char kGlobalSignList[] = "GlobalSignCAChangedList";
const char kNumOfInst[] = "NumOfInst";
const char kTypeUint32[] = "uint32_t";

/* The list's count; 0 when absent or unreadable. */
uint32_t ListCount(const XMLElement *list)
{
    uint32_t n = 0;
    return CertIndexReadUint(list->Attribute(kNumOfInst), kIndexUintMax, &n) ? n : 0u;
}

// A missing element and unreadable text both give 0, so an index without a given mask or flag
// reads as "nothing done" or "not set".
uint32_t MaskOf(const XMLElement *e)
{
    uint32_t v = 0;
    return e != nullptr && CertIndexReadUint(e->GetText(), kIndexUintMax, &v) ? v : 0u;
}

bool HasUpper(const std::string &text)
{
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            return true;
        }
    }
    return false;
}

// Changes ASCII letters only, whatever the locale, so a key comes out the same on each system:
// "0A1B" becomes "0a1b".
std::string LowerAz(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The document owns the new element, so callers keep only a borrowed pointer and must not free it.
XMLElement *NewChild(tinyxml2::XMLDocument &doc, XMLElement *parent, const char *name)
{
    XMLElement *e = doc.NewElement(name);
    if (e == nullptr || parent->InsertEndChild(e) == nullptr) {
        return nullptr;
    }
    return e;
}

// The starting count matters: RemoveRecord refuses a list that has no NumOfInst attribute.
XMLElement *NewList(tinyxml2::XMLDocument &doc, XMLElement *parent, const char *name)
{
    XMLElement *e = NewChild(doc, parent, name);
    if (e != nullptr) {
        e->SetAttribute(kNumOfInst, "0");
    }
    return e;
}

XMLElement *NewValue(tinyxml2::XMLDocument &doc, XMLElement *parent, const char *name, const char *text)
{
    XMLElement *e = NewChild(doc, parent, name);
    if (e != nullptr) {
        e->SetAttribute("type", kTypeUint32);
        e->SetText(text);
    }
    return e;
}

}  // namespace

// Tries the index file, then its backup, then a new empty index. With storage off it returns 0
// without loading anything, so success alone does not mean that a document with a root exists. A
// second call after success leaves the loaded index alone.
uint32_t CertXml::Init()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!EnableStorage()) {
        return 0u;
    }
    if (inited_) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already inited");
        return 0u;
    }
    const std::string path = CertIndexPath();
    if (LoadIndex(path)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "xml exist, init success");
        inited_ = true;
        return 0u;
    }
    // An index that is there but cannot be used: its backup, when that loads, holds the records
    // of the last good save. Only without one does the store start from an empty index.
    const std::string backup = CertIndexBackupPath();
    // The backup is tried only when the index file exists but did not load; when the file is
    // absent, a new index is created instead. The && order matters, as LoadIndex replaces the
    // document in memory.
    if (!path.empty() && access(path.c_str(), F_OK) == 0 && !backup.empty() && LoadIndex(backup)) {
        if (CertCopyFile(backup, path) == 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "certinfolist.xml restored from backup");
            CERT_SRV_LOG(CERT_SRV_INFO, "xml exist, init success");
            inited_ = true;
            return 0u;
        }
        CERT_SRV_LOG(CERT_SRV_ERR, "restore certinfolist.xml from backup fail");
    }
    if (!CreateIndex(path)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "xml init fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "xml not exist, init success");
    inited_ = true;
    return 0u;
}

void CertXml::ResetIndex()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Replacing the document frees its nodes, so the root and list pointers, which only borrow
    // from it, must be nulled along with it. The fresh document is empty but present, ready for
    // LoadFile, Parse or NewElement.
    doc_.reset(new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE));
    root_ = nullptr;
    srvList_ = nullptr;
    caList_[0] = caList_[1] = nullptr;
    crlList_[0] = crlList_[1] = nullptr;
    globalSign_ = nullptr;
    inited_ = false;
    defaultInitStep_ = 0u;
    compatibilityStep_ = 0u;
    zulChanged_ = false;
    zulUpdated_ = false;
}

// Takes no lock itself; Init holds mu_ around it. On any failure the state is reset, so no list
// pointer is left into a document that was refused.
bool CertXml::LoadIndex(const std::string &path)
{
    ResetIndex();
    FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsOpen fail");
        return false;
    }
    tinyxml2::XMLError ret = doc_->LoadFile(f);
    std::fclose(f);
    if (ret != tinyxml2::XML_SUCCESS) {
        CERT_SRV_LOG(CERT_SRV_ERR, "load file: certinfolist.xml not exist %d", static_cast<int>(ret));
        ResetIndex();
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "load certinfolist.xml file success");
    if (!UseLoaded()) {
        ResetIndex();
        return false;
    }
    return true;
}

// Loads from memory through the same checks as a file. Setting inited_ on success makes a later
// Init keep this document instead of reading the one on disk.
uint32_t CertXml::LoadIndexText(const char *text, size_t len)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    ResetIndex();
    if (doc_->Parse(text, len) != tinyxml2::XML_SUCCESS || !UseLoaded()) {
        ResetIndex();
        return 1u;
    }
    inited_ = true;
    return 0u;
}

// Ties the members to the parsed document. The server list, the first CA and CRL lists and the
// init step element must be present; the manager lists and the changed-CA list are added when
// absent. The caller resets the state when this returns false.
bool CertXml::UseLoaded()
{
    root_ = doc_->RootElement();
    if (root_ == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "root node empty");
        return false;
    }
    srvList_ = root_->FirstChildElement(kSrvList);
    caList_[0] = root_->FirstChildElement(kCaList);
    caList_[1] = root_->FirstChildElement(kManagerCaList);
    crlList_[0] = root_->FirstChildElement(kCrlList);
    crlList_[1] = root_->FirstChildElement(kManagerCrlList);
    globalSign_ = root_->FirstChildElement(kGlobalSignList);
    XMLElement *step = root_->FirstChildElement(kDefaultInitStep);
    if (srvList_ == nullptr || caList_[0] == nullptr || crlList_[0] == nullptr || step == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert node empty");
        return false;
    }
    // Lists of later versions of the index start empty (saved with the next change).
    if ((caList_[1] == nullptr && (caList_[1] = NewList(*doc_, root_, kManagerCaList)) == nullptr) ||
        (crlList_[1] == nullptr && (crlList_[1] = NewList(*doc_, root_, kManagerCrlList)) == nullptr) ||
        (globalSign_ == nullptr && (globalSign_ = NewChild(*doc_, root_, kGlobalSignList)) == nullptr)) {
        return false;
    }
    // Masks and flags are cached here, so the step queries need not search the document. Absent
    // optional elements give 0 or false.
    defaultInitStep_ = MaskOf(step);
    compatibilityStep_ = MaskOf(root_->FirstChildElement(kCompatibilityStep));
    zulChanged_ = MaskOf(root_->FirstChildElement(kZulChanged)) != 0u;
    zulUpdated_ = MaskOf(root_->FirstChildElement(kZulUpdated)) != 0u;
    return true;
}

bool CertXml::CreateIndex(const std::string &path)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "xml not exist");
    ResetIndex();
    tinyxml2::XMLDocument &doc = *doc_;
    tinyxml2::XMLDeclaration *decl = doc.NewDeclaration();
    if (decl == nullptr || doc.InsertEndChild(decl) == nullptr) {
        return false;
    }
    root_ = doc.NewElement(kRootName);
    if (root_ == nullptr || doc.InsertEndChild(root_) == nullptr) {
        ResetIndex();
        return false;
    }
    root_->SetAttribute("version", CERT_INDEX_VERSION);
    // Large enough for any 32-bit value: 10 digits and the NUL take 11 bytes.
    char compat[16];
    (void)std::snprintf(compat, sizeof(compat), "%u", kCertNewCompatibilityMask);
    // The chain stops at the first failure, and its order is the order of the elements in the
    // file. The list pointers are set along the way, which is why a failure has to reset them all.
    bool ok = NewValue(doc, root_, kDefaultInitStep, "0") != nullptr && NewValue(doc, root_, kZulChanged, "0") &&
              NewValue(doc, root_, kZulUpdated, "0") && NewValue(doc, root_, kCompatibilityStep, compat) &&
              (srvList_ = NewList(doc, root_, kSrvList)) != nullptr &&
              (caList_[0] = NewList(doc, root_, kCaList)) != nullptr &&
              (caList_[1] = NewList(doc, root_, kManagerCaList)) != nullptr &&
              (crlList_[0] = NewList(doc, root_, kCrlList)) != nullptr &&
              (crlList_[1] = NewList(doc, root_, kManagerCrlList)) != nullptr &&
              (globalSign_ = NewChild(doc, root_, kGlobalSignList)) != nullptr;
    if (!ok) {
        ResetIndex();
        return false;
    }
    // The cached mask is set to match the text just written, as this document does not pass
    // through UseLoaded. The steps in this mask thus count as done for a new index.
    compatibilityStep_ = kCertNewCompatibilityMask;
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsOpen fail, path:%s", path.c_str());
        ResetIndex();
        return false;
    }
    // Saved without a backup copy, so a new empty index does not overwrite an existing backup; the
    // next save that asks for a backup does.
    if (SaveIndex(false, false) != 0u) {
        ResetIndex();
        return false;
    }
    return true;
}

// Writes the whole document, whatever part was changed. A failed write returns 1 while the
// document in memory keeps the change, so the next successful save carries it. caStream only adds
// one more log line on failure.
uint32_t CertXml::SaveIndex(bool backup, bool caStream)
{
    const std::string path = CertIndexPath();
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsOpen fail, path:%s", path.c_str());
        return 1u;
    }
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc_->Print(&printer);
    const int size = printer.CStrSize();
    // CStrSize counts the closing NUL, which must not reach the file: a text of 500 characters
    // reports 501 and 500 bytes are written.
    const uint32_t ret = WriteBufToFile(path, reinterpret_cast<const uint8_t *>(printer.CStr()),
                                        size > 0 ? static_cast<size_t>(size - 1) : 0u, kModePrivate);
    if (ret != 0u) {
        if (caStream) {
            CERT_SRV_LOG(CERT_SRV_ERR, "OsOpen fail, path:%s", BaseName(path).c_str());
        }
        CERT_SRV_LOG(CERT_SRV_ERR, "save file certinfolist.xml err %d", static_cast<int>(ret));
        return 1u;
    }
    // Copied only after the main file was written, so a failed save leaves the backup as it was. A
    // failed copy is logged but does not fail the call, since the index itself is saved.
    if (backup && CertCopyFile(path, CertIndexBackupPath()) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy xml failed");
    }
    return 0u;
}

// Returns null for an unknown kind or a list index out of range, which callers report as a missing
// list. The index is ignored for server certificates, which have a single list.
XMLElement *CertXml::CertList(uint32_t kind, uint32_t listIdx)
{
    if (kind == kCertKindSrv) {
        return srvList_;
    }
    return kind == kCertKindCa && listIdx <= kCertListManager ? caList_[listIdx] : nullptr;
}

XMLElement *CertXml::CrlList(uint32_t listIdx)
{
    return listIdx <= kCertListManager ? crlList_[listIdx] : nullptr;
}

// Fills an empty map from one list. Records that cannot be read are skipped and not counted, so
// later ones can still fill the limit: with NumOfInst 2 and three records, a bad first one leaves
// the other two to load.
uint32_t CertXml::LoadCertList(uint32_t kind, CertInfoMap &map, uint32_t listIdx)
{
    if (!map.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "please clear input first");
        return 1u;
    }
    const bool srv = kind == kCertKindSrv;
    CERT_SRV_LOG(CERT_SRV_INFO, "%s", srv ? "pase xml srv node start" : "start parse ca node");
    std::lock_guard<std::recursive_mutex> lock(mu_);
    XMLElement *list = CertList(kind, listIdx);
    if (list == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", srv ? "xml srv node nullptr" : "xml ca node nullptr");
        return 1u;
    }
    const uint32_t limit = ListCount(list);
    uint32_t count = 0;
    for (const XMLElement *e = list->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::unique_ptr<CertificateInfo> info(new (std::nothrow) CertificateInfo);
        if (info == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "new CertificateInfo fail");
            // Records read so far stay in the map, so the caller must clear it before another try;
            // a map with entries is refused above.
            return 1u;
        }
        if (!(srv ? CertIndexReadSrv(e, info.get()) : CertIndexReadCa(e, info.get()))) {
            CERT_SRV_LOG(CERT_SRV_ERR, "%s", srv ? "get node value fail" : "get node fail");
            continue;
        }
        // Built before the move below, because info is empty afterwards. Issuer and serial are
        // joined without a separator, in the same form that ReKeyUpperCaseSerials uses for record
        // names.
        const std::string key = info->issuer + (srv ? info->serial : LowerAz(info->serial));
        map[key] = std::move(info);
        if (++count >= limit) {
            break;  // compared after counting: a list of count 0 still gives its first record
        }
    }
    if (srv) {
        CERT_SRV_LOG(CERT_SRV_INFO, "srv cer num-----------%d", static_cast<int>(count));
        list->SetAttribute(kNumOfInst, count);
    } else {
        CERT_SRV_LOG(CERT_SRV_INFO, "ca num--------%d", static_cast<int>(count));
        // The count is only ever lowered here, when fewer records could be read than it promised:
        // 5 announced and 3 read gives 3. The change stays in memory until the next save.
        if (count < limit) {
            list->SetAttribute(kNumOfInst, count);
        }
    }
    // Runs with mu_ held and calls methods that lock it again, which works because the mutex is
    // recursive.
    ReKeyUpperCaseSerials(kind, map, listIdx);
    return 0u;
}

// Replaces stored records whose serial has capital letters by ones in lower case. It walks the
// map, not the XML list, so deleting and adding nodes does not disturb the loop. With storage on,
// each such record costs a save for the delete and one for the insert.
void CertXml::ReKeyUpperCaseSerials(uint32_t kind, CertInfoMap &map, uint32_t listIdx)
{
    for (auto &kv : map) {
        CertificateInfo &info = *kv.second;
        // Serials already in lower case are left alone, so once the records are converted a later
        // load writes nothing here.
        if (!HasUpper(info.serial)) {
            continue;
        }
        (void)DeleteCertNode(kind, info.issuer + info.serial, listIdx);
        // Lowered only after the delete above, which needs the old spelling to find the node: with
        // issuer "X" and serial "0A", "X0A" is removed and "X0a" inserted.
        info.serial = LowerAz(info.serial);
        const std::string key = info.issuer + info.serial;
        (void)(kind == kCertKindSrv ? InsertSrvNode(key, info) : InsertCaNode(key, info, listIdx));
    }
}

// Works like LoadCertList, but the key is the issuer alone, so the map keeps one CRL per issuer
// and a later record of the same issuer replaces an earlier one.
uint32_t CertXml::LoadCrlList(CrlInfoMap &map, uint32_t listIdx)
{
    if (!map.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "please clear input first");
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    XMLElement *list = CrlList(listIdx);
    if (list == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl node null");
        return 1u;
    }
    const uint32_t limit = ListCount(list);
    uint32_t count = 0;
    for (const XMLElement *e = list->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::unique_ptr<CrlInfo> info(new (std::nothrow) CrlInfo);
        if (info == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "new CrlInfo fail");
            return 1u;
        }
        if (!CertIndexReadCrl(e, info.get())) {
            continue;
        }
        const std::string key = info->issuer;
        map[key] = std::move(info);
        // Compared after counting, so a list announcing 2 stops once two readable records are in,
        // even if more elements follow.
        if (++count >= limit) {
            break;
        }
    }
    if (count < limit) {
        list->SetAttribute(kNumOfInst, count);
    }
    return 0u;
}

// Changes only the document in memory; the callers decide when to save. Returns false when the key
// is not there or when the count is missing, unreadable or 0.
bool CertXml::RemoveRecord(XMLElement *list, const std::string &key)
{
    const char *attr = list->Attribute(kNumOfInst);
    if (attr == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "empty fatherNode NumOfInst");
        return false;
    }
    uint32_t n = 0;
    if (!CertIndexReadUint(attr, kIndexUintMax, &n) || n < 1u) {
        return false;
    }
    for (XMLElement *e = list->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char *name = e->Attribute("name");
        if (name != nullptr && key == name) {
            // DeleteChild frees the node, so the loop must not step on from e; the return below
            // sees to that. Only the first match is removed.
            list->DeleteChild(e);
            list->SetAttribute(kNumOfInst, n - 1u);
            return true;
        }
    }
    return false;
}

// Removes a record of the same name first, so an insert acts as a replace. The count is read after
// that: a list of 3 that already holds the key gives *count 2 and InstId 2, and AppendRecord then
// sets NumOfInst back to 3. The new record is not linked into the list yet.
XMLElement *CertXml::NewRecord(XMLElement *list, const char *element, const std::string &key, uint32_t *count)
{
    (void)RemoveRecord(list, key);
    *count = ListCount(list);
    XMLElement *record = doc_->NewElement(element);
    if (record != nullptr) {
        record->SetAttribute("name", key.c_str());
        record->SetAttribute("InstId", *count);
    }
    return record;
}

uint32_t CertXml::AppendRecord(XMLElement *list, XMLElement *record, uint32_t count, bool caStream)
{
    if (list->InsertEndChild(record) == nullptr) {
        // A record that was not linked belongs to no list, so it is given back to the document
        // here.
        doc_->DeleteNode(record);
        return 1u;
    }
    // The count is raised before the save, so that the file holds the record and the matching
    // number together.
    list->SetAttribute(kNumOfInst, count + 1u);
    return SaveIndex(true, caStream);
}

// Common path of the three inserts; write fills the record from info, while what serves only the
// log. The record is filled before it is linked, so a failed write drops a loose node and the list
// never holds a half-filled record.
template <typename Info>
uint32_t CertXml::InsertRecord(XMLElement *list, const char *element, const char *what, const std::string &key,
                               const Info &info, bool (*write)(XMLElement *, const Info &), bool caStream)
{
    if (list == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s node null", what);
        return 1u;
    }
    uint32_t n = 0;
    XMLElement *record = NewRecord(list, element, key, &n);
    if (record == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "insert %s: new node fail", what);
        return 1u;
    }
    if (!write(record, info)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "insert %s: add node fail", what);
        doc_->DeleteNode(record);
        return 1u;
    }
    return AppendRecord(list, record, n, caStream);
}

// With storage off this reports success without touching anything, as do the other inserts and the
// deletes, so callers need no case of their own for it.
uint32_t CertXml::InsertSrvNode(const std::string &key, const CertificateInfo &info)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return InsertRecord(srvList_, "srvcert", "srv", key, info, CertIndexWriteSrv, false);
}

uint32_t CertXml::InsertCaNode(const std::string &key, const CertificateInfo &info, uint32_t listIdx)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // CertList gives null for a bad list index, and InsertRecord turns that into a logged return
    // of 1.
    return InsertRecord(CertList(kCertKindCa, listIdx), "cacert", "ca", key, info, CertIndexWriteCa, true);
}

uint32_t CertXml::InsertCrlNode(const std::string &key, const CrlInfo &info, uint32_t listIdx)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return InsertRecord(CrlList(listIdx), "crl", "crl", key, info, CertIndexWriteCrl, false);
}

// A key that is not in the list is no error: the index is saved anyway, and the result tells only
// whether the list exists and the save worked.
uint32_t CertXml::DeleteRecord(XMLElement *list, const char *what, const std::string &key)
{
    if (list == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s node null", what);
        return 1u;
    }
    (void)RemoveRecord(list, key);
    return SaveIndex(true, false);
}

uint32_t CertXml::DeleteCertNode(uint32_t kind, const std::string &key, uint32_t listIdx)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return DeleteRecord(CertList(kind, listIdx), kind == kCertKindSrv ? "srv" : "ca", key);
}

uint32_t CertXml::DeleteCrlNode(const std::string &key, uint32_t listIdx)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return DeleteRecord(CrlList(listIdx), "crl", key);
}

// Changes one bit in the cached mask, in the document and on disk, under one lock. mask points to
// the member that belongs to name, so the two arguments must match.
uint32_t CertXml::SetStep(const char *name, uint32_t *mask, uint32_t bit, uint32_t status)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    CERT_SRV_LOG(CERT_SRV_INFO, "set step %s start now:%u,step:%u,status:%u", name, *mask, bit, status);
    // Checked before the mask is touched, so without a document the cached bits stay as they were.
    if (root_ == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "root node empty");
        return 1u;
    }
    // Only status 1 sets the bit; any other value clears it. With mask 5, setting bit 1 gives 7,
    // and clearing bit 0 after that gives 6. The bit number wraps at 32, which keeps the shift
    // defined: 33 means bit 1.
    if (status == 1u) {
        *mask |= 1u << (bit % 32u);
    } else {
        *mask &= ~(1u << (bit % 32u));
    }
    char text[16];
    (void)std::snprintf(text, sizeof(text), "%u", *mask);
    if (!SetRootValue(name, text, "step node new fail")) {
        return 1u;
    }
    // Step changes are saved without refreshing the backup, unlike the inserts, the deletes and
    // the switch flags.
    return SaveIndex(false, false);
}

// Adds the element when the index does not have it yet and otherwise replaces its text, so
// repeated calls do not pile up duplicates. root_ must not be null; both callers check it.
bool CertXml::SetRootValue(const char *name, const char *text, const char *failLog)
{
    XMLElement *e = root_->FirstChildElement(name);
    if (e == nullptr) {
        if (NewValue(*doc_, root_, name, text) == nullptr) {
            CERT_SRV_LOG(CERT_SRV_ERR, "%s", failLog);
            return false;
        }
    } else {
        e->SetText(text);
    }
    return true;
}

uint32_t CertXml::SetDefaultInitStep(uint32_t bit, uint32_t status)
{
    return EnableStorage() ? SetStep(kDefaultInitStep, &defaultInitStep_, bit, status) : 0u;
}

uint32_t CertXml::SetCompatibilityStep(uint32_t bit, uint32_t status)
{
    return EnableStorage() ? SetStep(kCompatibilityStep, &compatibilityStep_, bit, status) : 0u;
}

bool CertXml::IsDefaultInitStepDone(uint32_t bit)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Wraps the bit number the same way as SetStep, so a query and a set with the same number meet
    // the same bit.
    return (defaultInitStep_ & (1u << (bit % 32u))) != 0u;
}

bool CertXml::IsCompatibilityStepDone(uint32_t bit)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return (compatibilityStep_ & (1u << (bit % 32u))) != 0u;
}

// Shared by the three flag setters, with name choosing the element. The status is written as
// given, and on reading any value other than 0 counts as set.
uint32_t CertXml::SetZulFlag(const char *name, uint32_t status)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    CERT_SRV_LOG(CERT_SRV_INFO, "set %s status:%u", name, status);
    if (root_ == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "root node empty");
        return 1u;
    }
    char text[16];
    (void)std::snprintf(text, sizeof(text), "%u", status);
    if (!SetRootValue(name, text, "new node fail")) {
        return 1u;
    }
    return SaveIndex(true, false);
}

uint32_t CertXml::SetZulCertIsChanged(uint32_t status) { return SetZulFlag(kZulChanged, status); }

uint32_t CertXml::SetZulCertIsUpdated(uint32_t status) { return SetZulFlag(kZulUpdated, status); }

bool CertXml::ZulCertIsChanged()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return zulChanged_;
}

uint32_t CertXml::SetOssaCertIsUpdated(uint32_t status) { return SetZulFlag(kOssaUpdated, status); }

bool CertXml::GetOssaCertIsUpdated()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // This flag has no cached member and is read from the document, so a value set earlier in the
    // same run is seen at once.
    return root_ != nullptr && MaskOf(root_->FirstChildElement(kOssaUpdated)) != 0u;
}

bool CertXml::ZulCertIsUpdated()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return zulUpdated_;
}

// Adds a name once: a name already listed returns 0 without a save, so repeated calls cost no
// write. The list is searched linearly, under the same lock as the insert.
uint32_t CertXml::AddGlobalSignChangedCa(const std::string &name)
{
    if (!EnableStorage()) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (globalSign_ == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "global sign node null");
        return 1u;
    }
    for (const XMLElement *e = globalSign_->FirstChildElement("CACert"); e != nullptr;
         e = e->NextSiblingElement("CACert")) {
        const char *n = e->Attribute("name");
        if (n != nullptr && name == n) {
            return 0u;
        }
    }
    XMLElement *ca = NewChild(*doc_, globalSign_, "CACert");
    if (ca == nullptr) {
        return 1u;
    }
    ca->SetAttribute("name", name.c_str());
    return SaveIndex(true, false);
}

// Tells whether some name in globalSignAlarmOff_ is still missing from the stored list. With A and
// B in the set and only A stored, the answer is true. An empty set gives false as long as the list
// exists.
bool CertXml::HasPendingGlobalSignCa()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const XMLElement *list = root_ != nullptr ? root_->FirstChildElement(kGlobalSignList) : nullptr;
    // Without a document or its list nothing can be shown to be recorded, so the answer is
    // "pending".
    if (list == nullptr) {
        return true;
    }
    for (const std::string &name : globalSignAlarmOff_) {
        bool found = false;
        for (const XMLElement *e = list->FirstChildElement("CACert"); e != nullptr && !found;
             e = e->NextSiblingElement("CACert")) {
            const char *n = e->Attribute("name");
            found = n != nullptr && name == n;
        }
        // One missing name settles the answer, so the remaining names are not looked up.
        if (!found) {
            return true;
        }
    }
    return false;
}

}  // namespace cert
