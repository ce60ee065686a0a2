// The built library as its callers open it: every name of its headers resolves, and it exports
// nothing else.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "vyra_test_paths.h"

namespace {

// The C functions of the headers.
const char *const kCNames[] = {
    "ConvertToI420", "ChangeI420ToARGB", "ConvertToARGB", "I420Scale", "ARGBScale", "I420Crop", "I420Rotation",
    "I420Copy", "RotateArgb180", "I420ToNV12", "ARGBToNV12", "ARGBToRGB24", "RGBToYUV420", "I420ToYUY2",
    "I420ToJPEG", "VyraVideoFormat2FourCC", "FourCCToChroma", "ConvertFramerate", "CompareArgbPixel",
    "Transbmp2Yuv", "TransMjpg2Yuv", "TransDat2Yuv", "Trans2Yuv", "OsVLinkGetTimestampMs",
    "OsVLinkGetTimestampUs", "OsVLinkGetTimestampNs", "CommGetSystemOs", "CommGetTermType", "CommSetTermType",
    "CommPublicUseSingleThreadRender", "CommPublicEnableVi", "IsTargetCpu", "IsTargetOs",
    "IsSupportD3D11", "SupportMsdkEncoder", "IsSupportHardCodec", "VyraVplGetTable", "XmlAdaptIsSwDecUseDelay", "GetH264SwEncHandle", "GetH264SwDecHandle",
    "GetH265SwDecHandle", "GetOpencvHandle", "StreamQiCreate", "StreamQiIn", "StreamQiOut", "StreamQiDelete",
    "StreamQiPrint", "OsvFrameStageMark", "OsvFrameStageMarks",
};

// The C++ members, globals and class data of the headers, as the compiler names them for people.
const char *const kCxxNames[] = {
    "OsvGraphicBuffer::OsvGraphicBuffer(unsigned int, unsigned int, VyraVideoVlinkFormat, bool, bool)",
    "OsvGraphicBuffer::OsvGraphicBuffer(unsigned int, unsigned int, unsigned int, VyraVideoVlinkFormat, bool, bool)",
    "OsvGraphicBuffer::OsvGraphicBuffer(void*, unsigned int)",
    "OsvGraphicBuffer::OsvGraphicBuffer(GraphicSurface*)",
    "OsvGraphicBuffer::~OsvGraphicBuffer()",
    "OsvGraphicBuffer::IncreaseRef()",
    "OsvGraphicBuffer::DecreaseRef()",
    "OsvGraphicBuffer::IsAvailable() const",
    "OsvGraphicBuffer::GetRefCount() const",
    "OsvGraphicBuffer::SetReleaseTarget(std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer> >)",
    "OsvGraphicBuffer::GetImageInfo(OsvGraphicBufferInfo&) const",
    "OsvGraphicBuffer::SetImageInfo(OsvGraphicBufferInfo const&)",
    "OsvGraphicBuffer::GetImageAddr(OsvGraphicBufferAddr&) const",
    "OsvGraphicBuffer::SetImageAddr(OsvGraphicBufferAddr const&)",
    "OsvGraphicBuffer::GetCapacity() const",
    "OsvGraphicBuffer::GetBufHandle() const",
    "OsvGraphicBuffer::GetWidth() const",
    "OsvGraphicBuffer::GetHeight() const",
    "OsvGraphicBuffer::LiveCount()",
    "typeinfo for OsvGraphicBuffer",
    "vtable for OsvGraphicBuffer",
    "GraphicSurface::~GraphicSurface()",
    "typeinfo for GraphicSurface",
    "vtable for GraphicSurface",
    "Handler::Handler(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)",
    "Handler::~Handler()",
    "Handler::Post(std::function<void ()>)",
    "Handler::GetQueueSize() const",
    "Handler::StopSafty(bool)",
    "Handler::GetName[abi:cxx11]() const",
    "Handler::PostDelayed(std::function<void ()>, int)",
    "Handler::SendMessage(Message const&)",
    "Handler::HandleMessage(Message&)",
    "typeinfo for Handler",
    "vtable for Handler",
    "Message::Message()",
    "Message::Message(int, int, int, unsigned int)",
    "Message::Message(Message const&)",
    "Message::Message(Message&&)",
    "Message::operator=(Message const&)",
    "Message::operator=(Message&&)",
    "Message::~Message()",
    "Message::SetTask(std::function<void ()>)",
    "Message::SetDelay(unsigned int)",
    "Message::NowUs()",
    "typeinfo for Message",
    "vtable for Message",
    "VideoJitterBuffer::VideoJitterBuffer(unsigned int)",
    "VideoJitterBuffer::~VideoJitterBuffer()",
    "VideoJitterBuffer::SetParam(bool)",
    "VideoJitterBuffer::SetBufferCallback(std::function<void (OsvGraphicBuffer*)>, std::function<void (OsvGraphicBuffer*)>)",
    "VideoJitterBuffer::StartJitterThread()",
    "VideoJitterBuffer::PushJitterProcess(OsvGraphicBuffer*)",
    "VideoJitterBuffer::StopJitterThread()",
    "VideoJitterBuffer::GetUniqueId() const",
    "SysInfoManager::GetSystemString[abi:cxx11]()",
    "VidParamsProviderFactory::AsyncInitDefaultParams()",
    "VidParamsProviderFactory::InitRequests() const",
    "VidParamsProviderFactory::GetDefaultEncParams(TagMemType)",
    "VidParamsProviderFactory::GetDefaultVppParams(TagMemType)",
    "g_paramsProviderFactory",
    "IntelMsdkSession::~IntelMsdkSession()",
    "IntelMsdkSession::SyncOperation(_mfxSyncPoint*, unsigned int) const",
    "IntelMsdkSession::Open(TagMemType, unsigned int)",
    "IntelMsdkSessionFactory::GetInstance(TagMemType, unsigned int)",
    "IntelMsdkSessionFactory::CloseInstance(TagMemType, unsigned int)",
    "IntelMsdkSessionFactory::HeldCount()",
};

// What the class parts of the interface may also export (the compiler's other constructor and
// destructor entries, type names, vtables).
bool IsClassPart(const std::string &name)
{
    // Each entry is compared as a whole class name, so IntelMsdkSession and
    // IntelMsdkSessionFactory need an entry each. A class added to the exported interface needs
    // one too, or the second test reports its symbols.
    static const char *const kClasses[] = {"OsvGraphicBuffer", "GraphicSurface", "Handler", "Message", "SysInfoManager",
                                           "VideoJitterBuffer",
                                           "VidParamsProviderFactory", "IntelMsdkSession",
                                           "IntelMsdkSessionFactory", "FrameAllocator", "SurfaceHandle",
                                           "VidEncParamsBlock", "VidVppParamsBlock", "VplGraphicSurface"};
    for (const char *c : kClasses) {
        std::string cls(c);
        // rfind with position 0 can match just at the start of the string, so it works as a
        // starts-with test. "Handler::GetQueueSize() const" passes for Handler, while
        // "IntelMsdkSessionFactory::HeldCount()" fails for IntelMsdkSession because an F follows
        // where "::" is wanted. Text that the demangler puts before the class, as in "guard
        // variable for ...", fails as well.
        if (name.rfind(cls + "::", 0) == 0 || name == "typeinfo for " + cls || name == "typeinfo name for " + cls ||
            name == "vtable for " + cls) {
            return true;
        }
    }
    return false;
}

// Gives back the input unchanged when it is not a mangled name. The first test relies on that:
// text equal to the symbol marks a plain name such as I420Copy.
std::string Demangle(const std::string &symbol)
{
    int status = 0;
    // With a null output buffer the function allocates the text with malloc, so it has to be
    // copied into a string and then released with free, not delete.
    char *text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) {
        return symbol;
    }
    std::string out(text);
    std::free(text);
    return out;
}

// Defined global and weak names of the library's dynamic symbol table.
std::vector<std::string> ExportedSymbols(const std::string &path)
{
    // A file that cannot be opened leaves the vector empty, and the size check below turns that
    // into an empty list of names.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) {
        return names;
    }
    Elf64_Ehdr eh;
    // Headers and symbols are copied out with memcpy because the byte vector promises no alignment
    // for the ELF structs at an arbitrary file offset.
    std::memcpy(&eh, file.data(), sizeof(eh));
    // Just 64-bit ELF files whose section header table ends inside the file go on; anything else
    // yields no names.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size()) {
        return names;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr &sh : sections) {
        // For a dynamic symbol section, sh_link is the index of the string table that holds its
        // names. It is checked against the section count before it is used as an index.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr &strtab = sections[sh.sh_link];
        if (sh.sh_offset + sh.sh_size > file.size() || strtab.sh_offset + strtab.sh_size > file.size()) {
            return names;
        }
        // The condition wants a whole record to fit, so a trailing partial one is not read. With
        // 24-byte records and a section of 72 bytes the offsets are 0, 24 and 48.
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof(sym));
            int bind = ELF64_ST_BIND(sym.st_info);
            // SHN_UNDEF marks what the library imports, not what it offers. Weak symbols have to
            // stay in, since inline members, vtables and type information are commonly emitted as
            // weak. The null entry at the start of the table is dropped here too.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name == 0 ||
                sym.st_name >= strtab.sh_size) {
                continue;
            }
            const char *name = file.data() + strtab.sh_offset + sym.st_name;
            // strnlen stops at the end of the string table, so a last name without its terminator
            // does not run past it.
            names.emplace_back(name, strnlen(name, strtab.sh_size - sym.st_name));
        }
    }
    return names;
}

TEST(Exports, EveryHeaderNameResolvesInTheBuiltLibrary)
{
    // RTLD_NOW binds every undefined function during the load, so an unresolved one fails here
    // rather than at a later call. RTLD_LOCAL keeps the library's names out of the lookups of
    // libraries loaded afterwards.
    void *lib = dlopen(ADAPT_COMMON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : kCNames) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // C++ names: found by their readable form in the symbol table, then resolved.
    std::vector<std::string> exported = ExportedSymbols(ADAPT_COMMON_LIBRARY);
    ASSERT_FALSE(exported.empty());
    // A set, because one constructor or destructor can have several symbols that read the same
    // once demangled. Merged, each name counts 0 or 1, which is why the check below can ask for
    // exactly 1.
    std::set<std::string> readable;
    for (const std::string &sym : exported) {
        std::string text = Demangle(sym);
        readable.insert(text);
        // Plain names come back from Demangle unchanged and are skipped here. The C functions were
        // resolved above, and g_paramsProviderFactory is still looked up in the readable set
        // below.
        if (text != sym) {
            EXPECT_NE(dlsym(lib, sym.c_str()), nullptr) << text;
        }
    }
    for (const char *name : kCxxNames) {
        EXPECT_EQ(readable.count(name), 1u) << name;
    }
    dlclose(lib);
}

// The opposite direction of the test above: it starts from the symbols found and asks whether each
// one is permitted, so a helper that leaks out of the library is reported by name.
TEST(Exports, NothingOutsideTheInterfaceIsExported)
{
    std::set<std::string> allowed(std::begin(kCNames), std::end(kCNames));
    // A global variable outside any namespace keeps its plain name in the symbol table, so it is
    // matched like a C function although it sits in the C++ list.
    allowed.insert("g_paramsProviderFactory");
    for (const std::string &sym : ExportedSymbols(ADAPT_COMMON_LIBRARY)) {
        std::string text = Demangle(sym);
        // The C list is compared with the raw symbol and the class rule with the demangled text. A
        // C++ function that shares its name with a C one has a mangled symbol, so it does not slip
        // through the C list.
        EXPECT_TRUE(allowed.count(sym) == 1 || IsClassPart(text)) << "exported: " << text;
    }
}

} // namespace
