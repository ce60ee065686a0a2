/*
 * Loads the encoder, decoder and buffer plug-ins named in an XML list and hands out their entry
 * points as tables of function pointers. JbxvCodecInitDlopen builds a loader, whose constructor
 * only reads the names for the local CPU; the Init methods then open the libraries and bind their
 * symbols. The finished loader is published in one global atomic pointer, and callers fetch it
 * with GetDlHandle and copy a table through a Use method. Those pointers lead into the opened
 * libraries, so they are good only while the loader lives.
 */
#include "video_codec_open_dynamic.h"

#include <dlfcn.h>
#include <tinyxml2.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_os_file.h"
#include "vyra_video_device_info.h"

namespace {

// Raw and never destroyed by a static destructor: at exit the plug-ins' threads may still run
// their code, so their libraries must stay mapped. A global pointer keeps the loader reachable.
std::atomic<VyraVideoDlopen *> g_dlHandle{nullptr};

// One symbol to resolve: the name dlsym looks up, the member's name for the error log, and where
// the pointer goes in VideoCodecDynamicFun.
struct SymbolSlot {
    const char *symbol;
    const char *member;
    size_t offset;
};

// Builds all three parts from the two names. A misspelt member does not compile, but a misspelt
// symbol shows only at run time, when dlsym fails.
#define SLOT(sym, member) {#sym, #member, offsetof(VideoCodecDynamicFun, member)}
// Each listed symbol is required: an encoder library that lacks one fails to bind. init comes
// first, and UseEncDynamicFunction takes it as the sign of a loaded library.
const SymbolSlot kEncSymbols[] = {
    SLOT(VyraVideoCodecInit, init),
    SLOT(VyraVideoCodecRegisterThreadPool, regThreadPool),
    SLOT(VyraVideoGetCodecAbility, getAbility),
    SLOT(VyraVideoCreateEncoder, creEnc),
    SLOT(VyraVideoDeleteEncoder, delEnc),
    SLOT(VyraVideoPauseEncoder, pauseEnc),
    SLOT(VyraVideoUpdateEncParam, updateEnc),
    SLOT(VyraVideoEncOneImage, encImage),
    SLOT(VyraVideoGetDotTrace, getDot),
    SLOT(VyraVideoSetDebugTrace, setDebugTrace),
    SLOT(VyraVideoCodecSetCapReport, setCapReport),
};
const SymbolSlot kDecSymbols[] = {
    SLOT(VyraVideoCodecInit, init),
    SLOT(VyraVideoCodecRegisterThreadPool, regThreadPool),
    SLOT(VyraVideoGetCodecAbility, getAbility),
    SLOT(VyraVideoCreateDecoder, creDec),
    SLOT(VyraVideoDeleteDecoder, delDec),
    SLOT(VyraVideoPauseDecoder, pauseDec),
    SLOT(VyraVideoUpdateDecParam, updateDec),
    SLOT(VyraVideoDecOneStream, decStream),
    SLOT(VyraVideoRelaseDecBuffer, relaseDec),
    SLOT(VyraVideoGetDotTrace, getDot),
    SLOT(VyraVideoSetDebugTrace, setDebugTrace),
    SLOT(VyraVideoCodecSetCapReport, setCapReport),
};
// The first entry has the same role as init in the lists above: UseCbDynamicFunction tests it to
// see whether the library was bound.
const SymbolSlot kCbSymbols[] = {
    SLOT(JBXV_CodecBufferCreBuffQue, codecBufferCreBuffQue),
    SLOT(JBXV_CodecBufferDelBuffQue, codecBufferDelBuffQue),
    SLOT(JBXV_CodecBufferDequeue, codecBufferDequeue),
    SLOT(JBXV_CodecBufferQueue, codecBufferQueue),
    SLOT(JBXV_CodecBufferLockYuv, codecBufferLockYuv),
    SLOT(JBXV_CodecBufferUnlockYuv, codecBufferUnlockYuv),
    SLOT(JBXV_CodecBufferSetCrop, codecBufferSetCrop),
    SLOT(JBXV_CodecBufferIsCropAndImgEqual, codecBufferIsCropAndImgEqual),
    SLOT(JBXV_CodecBufferCopyYuvInBuffer, codecBufferCopyYuvInBuffer),
    SLOT(JBXV_CodecBufferCopyYuvOutBuffer, codecBufferCopyYuvOutBuffer),
    SLOT(JBXV_CodecBufferTransformToOsImgInfo, codecBufferTransformToOsImgInfo),
};
#undef SLOT

// Resolves the symbols in order into the table; false at the first one missing (those before it
// stay bound).
template <size_t N>
bool BindSymbols(void *lib, const SymbolSlot (&symbols)[N], VideoCodecDynamicFun &table, const char *tableName)
{
    for (const SymbolSlot &slot : symbols) {
        void *fn = dlsym(lib, slot.symbol);
        if (fn == nullptr) {
            // Gives a name such as codecEncFun[2].creEnc, so the log tells both the slot and the
            // member.
            char what[64];
            (void)std::snprintf(what, sizeof what, "%s.%s", tableName, slot.member);
            CODEC_LOG_ERR("%s is NULL!", what);
            return false;
        }
        // A function pointer is stored from the object pointer dlsym returns, byte for byte.
        std::memcpy(reinterpret_cast<char *>(&table) + slot.offset, &fn, sizeof fn);
    }
    return true;
}

const char *LibError()
{
    // dlerror clears its message when read and returns null if there is none. The empty text keeps
    // a null away from the %s in the logs, so call this once per failure.
    const char *text = dlerror();
    return text != nullptr ? text : "";
}

// Copies the element's text into a library name: false when there is no text or it does not fit.
bool CopyName(char (&dst)[VYRA_VIDEO_CODEC_LIB_NAME_LEN], const char *text)
{
    if (text == nullptr) {
        return false;
    }
    // The length is bounded, so an overlong text is not scanned to its end. A result equal to the
    // limit means there is no room for the terminator and the name is refused; otherwise len + 1
    // copies the terminator too.
    size_t len = strnlen(text, VYRA_VIDEO_CODEC_LIB_NAME_LEN);
    if (len == 0 || len >= VYRA_VIDEO_CODEC_LIB_NAME_LEN) {
        return false;
    }
    std::memcpy(dst, text, len + 1);
    return true;
}

// Opens a listed codec library. A plain file name (no directory part, as the shipped list
// writes them) is a file of the library folder this loader is installed in, where the build
// puts the plug-ins: the search path of whoever calls the loader does not choose the code. A
// name with a directory, or a plain name with no such file there, is opened as written.
void *OpenCodecLibrary(const char *listed)
{
    const char *name = ReplaceSoExtWithDll(listed);
    if (std::strchr(name, '/') == nullptr) {
        char dir[4096];
        // The address of a function in this code tells which library it was loaded from, and
        // thereby the folder. If the folder cannot be found, the name is opened as written.
        if (OsDLibraryDir(reinterpret_cast<const void *>(&JbxvCodecInitDlopen), dir, static_cast<int>(sizeof dir)) == 0) {
            const std::string path = std::string(dir) + "/" + name;
            // Tests existence only. A file that is there but does not load gives null, with no
            // second try through the search path.
            if (::access(path.c_str(), F_OK) == 0) {
                // RTLD_NOW makes an unresolved reference fail here and not at a first call in the
                // middle of coding. RTLD_LOCAL keeps the plug-ins apart, which matters because
                // they export the same names, such as VyraVideoCodecInit.
                return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
    }
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

// On this platform the listed name is used unchanged; the result is the caller's own pointer, not
// a copy.
const char *ReplaceSoExtWithDll(const char *name)
{
    return name;
}

// The names must be cleared before the list is read, since an empty first character is what marks
// a slot as not listed. No library is opened here, and a list that cannot be read leaves an object
// with no names, not an error.
VyraVideoDlopen::VyraVideoDlopen(const char *listPath)
{
    std::memset(encLibName_, 0, sizeof encLibName_);
    std::memset(decLibName_, 0, sizeof decLibName_);
    std::memset(cbLibName_, 0, sizeof cbLibName_);
    std::memset(encLib_, 0, sizeof encLib_);
    std::memset(decLib_, 0, sizeof decLib_);
    cbLib_ = nullptr;
    VM_TRACE_INFO("Load codec lib");
    GetCodecLibPath(listPath);
    std::memset(codecEncFun_, 0, sizeof codecEncFun_);
    std::memset(codecDecFun_, 0, sizeof codecDecFun_);
    std::memset(&codecBufferFun_, 0, sizeof codecBufferFun_);
}

// Closing may unmap the plug-ins' code. Nobody may still be running in it or call a pointer
// obtained earlier from a Use method.
VyraVideoDlopen::~VyraVideoDlopen()
{
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        if (encLib_[i] != nullptr) {
            (void)dlclose(encLib_[i]);
            encLib_[i] = nullptr;
        }
        if (decLib_[i] != nullptr) {
            (void)dlclose(decLib_[i]);
            decLib_[i] = nullptr;
        }
    }
    if (cbLib_ != nullptr) {
        (void)dlclose(cbLib_);
        cbLib_ = nullptr;
    }
}

void VyraVideoDlopen::GetCodecLibPath(const char *listPath)
{
    if (listPath == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "codecLibPath");
        return;
    }
    FILE *file = std::fopen(listPath, "rb");
    if (file == nullptr) {
        CODEC_LOG_ERR("Failed to open file: %s", listPath);
        return;
    }
    tinyxml2::XMLDocument doc;
    // The document is fully read into memory by this call, so the file can be closed before the
    // result is checked. Its elements live only as long as doc, which is why the names are copied
    // out.
    tinyxml2::XMLError loaded = doc.LoadFile(file);
    (void)std::fclose(file);
    if (loaded != tinyxml2::XML_SUCCESS) {
        CODEC_LOG_ERR("Load xml failed");
        return;
    }
    ParseCodecLibDoc(doc);
}

void VyraVideoDlopen::ParseCodecLibDoc(const tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "root");
        return;
    }
    const tinyxml2::XMLElement *codecLib = root->FirstChildElement();
    if (codecLib == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "codecLib");
        return;
    }
    uint32_t localCpu = JBXV_GetLocalCpuId();
    // The first element whose cpuId equals the local CPU decides, and any later one with the same
    // id is not looked at. Elements without a readable integer cpuId are skipped.
    for (const tinyxml2::XMLElement *cpu = codecLib; cpu != nullptr; cpu = cpu->NextSiblingElement()) {
        int cpuId = 0;
        if (cpu->QueryIntAttribute("cpuId", &cpuId) != tinyxml2::XML_SUCCESS) {
            continue;
        }
        if (static_cast<uint32_t>(cpuId) == localCpu) {
            (void)ParseCodecLibXml(cpu);
            return;
        }
    }
    CODEC_LOG_ERR("Can't find cpuId[%u]", localCpu);
}

// Fills the name arrays from the enc, dec and codec_buffer groups. An unknown group or a type out
// of range is logged and skipped, but an empty or overlong name ends the parse with 1; names
// copied before it remain.
int VyraVideoDlopen::ParseCodecLibXml(const tinyxml2::XMLElement *cpuElement)
{
    if (cpuElement == nullptr) {
        return 1;
    }
    for (const tinyxml2::XMLElement *group = cpuElement->FirstChildElement(); group != nullptr;
         group = group->NextSiblingElement()) {
        const char *groupName = group->Name();
        // Points at the rows of the encoder or decoder names. It stays null for codec_buffer,
        // which has a single name and no slots.
        char(*names)[VYRA_VIDEO_CODEC_LIB_NAME_LEN] = nullptr;
        bool isCb = false;
        if (std::strcmp(groupName, "enc") == 0) {
            names = encLibName_;
        } else if (std::strcmp(groupName, "dec") == 0) {
            names = decLibName_;
        } else if (std::strcmp(groupName, "codec_buffer") == 0) {
            isCb = true;
        } else {
            CODEC_LOG_ERR("Unidentified node name: %s", groupName);
            continue;
        }
        for (const tinyxml2::XMLElement *lib = group->FirstChildElement(); lib != nullptr;
             lib = lib->NextSiblingElement()) {
            int type = lib->IntAttribute("codecType", 0);
            // A missing attribute already reads as 0, and negative values are folded into slot 0
            // too, so the index below cannot be negative.
            if (type < 1) {
                type = 0;
            }
            if (!isCb && type > static_cast<int>(VYRA_VIDEO_CODEC_TYPE_YUV)) {
                CODEC_LOG_ERR("invalid %s: %u.", "codecType", static_cast<uint32_t>(type));
                continue;
            }
            // The codec buffer library ignores the type. If two entries name the same slot, the
            // later one overwrites the earlier.
            char(&dst)[VYRA_VIDEO_CODEC_LIB_NAME_LEN] = isCb ? cbLibName_ : names[type];
            if (!CopyName(dst, lib->GetText())) {
                CODEC_LOG_ERR("%s is Invalid!", "retVal");
                return 1;
            }
        }
    }
    return 0;
}

// A slot that is not listed or does not open is passed over, so one absent codec does not cost the
// others. A missing symbol is treated more strictly: it ends the loop with 1, and the slots after
// it stay unopened.
int VyraVideoDlopen::InitEncDynamicFunction()
{
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        if (encLibName_[i][0] == '\0') {
            VM_TRACE_INFO("EncLib[%u] is not supported.", i);
            continue;
        }
        encLib_[i] = OpenCodecLibrary(encLibName_[i]);
        if (encLib_[i] == nullptr) {
            CODEC_LOG_ERR("Enc dlopen[%s] failed! %s. encType[%d]", encLibName_[i], LibError(), static_cast<int>(i));
            continue;
        }
        char tableName[32];
        (void)std::snprintf(tableName, sizeof tableName, "codecEncFun[%u]", i);
        if (!BindSymbols(encLib_[i], kEncSymbols, codecEncFun_[i], tableName)) {
            return 1;
        }
        VM_LOG_INFO("EncLib[%u] is loaded successfully.", i);
        VM_TRACE_INFO("EncLib[%u] is loaded successfully.", i);
    }
    return 0;
}

// Follows the same rules as the encoder walk, except that a slot without a name is logged as an
// error here and only traced there.
int VyraVideoDlopen::InitDecDynamicFunction()
{
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        if (decLibName_[i][0] == '\0') {
            CODEC_LOG_ERR("DecLib[%u] is not supported.", i);
            continue;
        }
        decLib_[i] = OpenCodecLibrary(decLibName_[i]);
        if (decLib_[i] == nullptr) {
            CODEC_LOG_ERR("Dec dlopen[%s] failed! %s", decLibName_[i], LibError());
            continue;
        }
        char tableName[32];
        (void)std::snprintf(tableName, sizeof tableName, "codecDecFun[%u]", i);
        if (!BindSymbols(decLib_[i], kDecSymbols, codecDecFun_[i], tableName)) {
            return 1;
        }
        VM_LOG_INFO("DecLib[%u] is loaded successfully.", i);
        VM_TRACE_INFO("DecLib[%u] is loaded successfully.", i);
    }
    return 0;
}

int VyraVideoDlopen::InitCbDynamicFunction()
{
    // Having no buffer library listed is a valid setup and returns 0; a listed one that cannot be
    // opened or bound returns 1.
    if (cbLibName_[0] == '\0') {
        VM_TRACE_INFO("Couldn't find CodecBufferLib");
        return 0;
    }
    cbLib_ = OpenCodecLibrary(cbLibName_);
    if (cbLib_ == nullptr) {
        CODEC_LOG_ERR("CodecBufferLib dlopen failed! %s", LibError());
        return 1;
    }
    if (!BindSymbols(cbLib_, kCbSymbols, codecBufferFun_, "codecBufferFun")) {
        return 1;
    }
    VM_LOG_INFO("CodecBufferLib is loaded successfully.");
    return 0;
}

int VyraVideoDlopen::InitDynamicFunction()
{
    // Both walks run before either result is looked at, so an encoder failure does not keep the
    // decoders from loading. The result is 0 in either case: a caller learns that a codec is
    // missing when the Use method for its type returns 1.
    int initEncRet = InitEncDynamicFunction();
    int initDecRet = InitDecDynamicFunction();
    if (initEncRet != 0 || initDecRet != 0) {
        CODEC_LOG_ERR("Init dynamic function failed, initEncret[%d], initDecret[%d], initCbret[%d]", initEncRet,
                      initDecRet, 0);
    }
    return 0;
}

// Returns 2 for a type out of range, with out untouched, and 1 for a null out or a codec that is
// not loaded.
int VyraVideoDlopen::UseEncDynamicFunction(VyraVideoCodecTypes type, VideoCodecDynamicFun *out) const
{
    // The unsigned cast turns a negative value into a very large one, so the single upper bound
    // below refuses it as well.
    uint32_t t = static_cast<uint32_t>(type);
    if (t > VYRA_VIDEO_CODEC_TYPE_YUV) {
        CODEC_LOG_ERR("invalid %s: %u.", "codecType", t);
        return 2;
    }
    if (out == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dynamicFun");
        return 1;
    }
    // Cleared before the load check, so a caller that ignores the result finds null pointers and
    // not old ones. The decoder and buffer members stay null after a success too.
    std::memset(out, 0, sizeof *out);
    const VideoCodecDynamicFun &src = codecEncFun_[t];
    if (src.init == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "codecEncFun[codecType].init");
        return 1;
    }
    out->init = src.init;
    out->regThreadPool = src.regThreadPool;
    out->getAbility = src.getAbility;
    out->setCapReport = src.setCapReport;
    out->creEnc = src.creEnc;
    out->delEnc = src.delEnc;
    out->pauseEnc = src.pauseEnc;
    out->updateEnc = src.updateEnc;
    out->encImage = src.encImage;
    out->getDot = src.getDot;
    out->setDebugTrace = src.setDebugTrace;
    return 0;
}

// The decoder counterpart, with the same return values; here the encoder and buffer members of out
// are the ones left null.
int VyraVideoDlopen::UseDecDynamicFunction(VyraVideoCodecTypes type, VideoCodecDynamicFun *out) const
{
    uint32_t t = static_cast<uint32_t>(type);
    if (t > VYRA_VIDEO_CODEC_TYPE_YUV) {
        CODEC_LOG_ERR("invalid %s: %u.", "codecType", t);
        return 2;
    }
    if (out == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dynamicFun");
        return 1;
    }
    std::memset(out, 0, sizeof *out);
    const VideoCodecDynamicFun &src = codecDecFun_[t];
    if (src.init == nullptr) {
        CODEC_LOG_ERR("DynamicFunction for codecType:%d is null", static_cast<int>(t));
        return 1;
    }
    out->init = src.init;
    out->regThreadPool = src.regThreadPool;
    out->getAbility = src.getAbility;
    out->setCapReport = src.setCapReport;
    out->creDec = src.creDec;
    out->delDec = src.delDec;
    out->pauseDec = src.pauseDec;
    out->updateDec = src.updateDec;
    out->decStream = src.decStream;
    out->relaseDec = src.relaseDec;
    out->getDot = src.getDot;
    out->setDebugTrace = src.setDebugTrace;
    return 0;
}

int VyraVideoDlopen::UseCbDynamicFunction(VideoCodecDynamicFun *out) const
{
    if (out == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dynamicFun");
        return 1;
    }
    std::memset(out, 0, sizeof *out);
    if (codecBufferFun_.codecBufferCreBuffQue == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "codecBufferFun.codecBufferCreBuffQue");
        return 1;
    }
    // Copies everything from codecBufferCreBuffQue to the end of the struct in one block. This
    // relies on the buffer members being last: one declared ahead of codecBufferCreBuffQue would
    // not be copied.
    std::memcpy(&out->codecBufferCreBuffQue, &codecBufferFun_.codecBufferCreBuffQue,
                sizeof(VideoCodecDynamicFun) - offsetof(VideoCodecDynamicFun, codecBufferCreBuffQue));
    return 0;
}

VyraVideoDlopen *GetDlHandle()
{
    VM_TRACE_DEBUG("get dlHandle");
    // Null until a loader has been set. The caller does not own the result and must not use it
    // after the loader is replaced or removed. The acquire pairs with the exchange in SetDlHandle,
    // so the tables filled before publishing are visible.
    return g_dlHandle.load(std::memory_order_acquire);
}

void SetDlHandle(std::unique_ptr<VyraVideoDlopen> &handle)
{
    // release empties the caller's pointer, and from then on the global owns the loader. The
    // exchange gives the old one to a single caller, so it is deleted once; that delete closes its
    // libraries.
    VyraVideoDlopen *old = g_dlHandle.exchange(handle.release(), std::memory_order_acq_rel);
    delete old;
    VM_TRACE_INFO("set g_dlHandle");
}

int JbxvCodecInitDlopen(const char *listPath)
{
    // Once a loader exists, any further call succeeds without looking at the path. To load another
    // list, call JbxvCodecDeInitDlopen first.
    if (g_dlHandle.load(std::memory_order_acquire) != nullptr) {
        return 0;
    }
    if (listPath == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "codecLibPath");
        return 1;
    }
    // The nothrow form returns null when memory for the object runs out, which the check below
    // turns into a result of 1.
    std::unique_ptr<VyraVideoDlopen> loader(new (std::nothrow) VyraVideoDlopen(listPath));
    if (loader == nullptr) {
        CODEC_LOG_ERR("fail to new VyraVideoDlopen hanlder!");
        return 1;
    }
    (void)loader->InitDynamicFunction();
    // Published only after the libraries were opened and bound, so other threads never get a
    // loader whose tables are still being filled. The result is 0 even if no library could be
    // opened.
    SetDlHandle(loader);
    return 0;
}

void JbxvCodecDeInitDlopen()
{
    // Storing an empty pointer deletes the current loader, if there is one, so a repeated call
    // does nothing more. A later JbxvCodecInitDlopen starts afresh.
    std::unique_ptr<VyraVideoDlopen> none;
    SetDlHandle(none);
}
