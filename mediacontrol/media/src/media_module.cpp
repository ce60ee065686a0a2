#include "media_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <new>

#include "media_module_internal.h"
#include "media_registry_snapshot.h"
#include "media_stream.h"
#include "vyra_os_file.h"

namespace {

const char kFile[] = "MediaModules";

MediaPluginDirectorySeam g_directorySeam = nullptr;

std::string DlError()
{
    const char *text = OsDLibraryError();
    return text != nullptr ? text : "";
}

// A plain library name: no directory part, so it can only name a file of the plug-in
// directory.
bool IsPlainName(const std::string &name)
{
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

// Keeps the library mapped after its last handle is closed: objects it created (a failed
// plug-in's, or ones a plug-in leaves behind) and threads it started may still use its code.
void PinLibrary(const std::string &path)
{
    void *pin = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (pin != nullptr) {
        dlclose(pin);
    }
}

} // namespace

// ---- MediaRegistrySnapshot ----

MediaRegistrySnapshot::MediaRegistrySnapshot() : media_(Media::registerMedia), groups_(MediaStreamGroup::mediaStreamGroup)
{
}

int MediaRegistrySnapshot::Undo()
{
    // The reverse of set-up: streams hold controls of media objects, so the stream groups
    // (with their streams) go before the media objects.
    int undone = 0;
    std::vector<MediaStreamGroup *> added;
    for (const auto &entry : MediaStreamGroup::mediaStreamGroup) {
        if (groups_.count(entry.first) == 0) {
            added.push_back(entry.second);
        }
    }
    for (MediaStreamGroup *group : added) {
        group->Shutdown();
        ++undone;
    }
    auto &registry = Media::registerMedia;
    for (size_t c = 0; c < registry.size(); ++c) {
        for (size_t k = 0; k < registry[c].size(); ++k) {
            Media *before = c < media_.size() && k < media_[c].size() ? media_[c][k] : nullptr;
            Media *now = registry[c][k];
            if (now == nullptr || now == before) {
                continue;
            }
            Media::Deregister(static_cast<unsigned>((c << 24) | (k << 16)));
            if (c < registry.size() && k < registry[c].size()) {
                registry[c][k] = before;
            }
            ++undone;
        }
    }
    return undone;
}

// ---- ModuleManager ----

IModuleLoader::~IModuleLoader() = default;

ModuleManager::ModuleManager(const InitParameters &params)
    : Media(static_cast<int>(kModuleManagerType), "ModuleManager"),
      queueServerName(params.queueServerName != nullptr ? params.queueServerName : "")
{
}

ModuleManager::~ModuleManager()
{
    UnregisterAllModules();
}

std::map<std::string, ModuleManager::StaticModule> &ModuleManager::StaticModules()
{
    static std::map<std::string, StaticModule> table;
    return table;
}

void MediaModuleSetPluginDirectorySeamForTest(MediaPluginDirectorySeam seam)
{
    g_directorySeam = seam;
}

std::string ModuleManager::PluginDirectory()
{
    if (g_directorySeam != nullptr) {
        return g_directorySeam();
    }
    char dir[4096];
    if (OsDLibraryDir(reinterpret_cast<const void *>(&MediaStartInitializer), dir, static_cast<int>(sizeof dir)) != 0) {
        return std::string();
    }
    return dir;
}

bool ModuleManager::TypeHeld(uint32_t type) const
{
    for (const Record &record : modules) {
        if (std::find(record.types.begin(), record.types.end(), type) != record.types.end()) {
            return true;
        }
    }
    return false;
}

int ModuleManager::RegisterModule(const std::string &path)
{
    if (path.empty()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "empty path ");
        return -1;
    }
    MediaLogger::LogPrint(MediaLogger::INFO, "RegisterModule", kFile, __LINE__, "open module [%s] begin", path.c_str());
    if (!IsPlainName(path)) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__,
                              "module name is not plain, path[%s]", path.c_str());
        return -1;
    }
    std::string dir = PluginDirectory();
    if (dir.empty()) {
        // Never the working directory: whoever controls it would choose the code loaded.
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__,
                              "plugin directory unknown, path[%s]", path.c_str());
        return -1;
    }
    std::string full = dir + "/" + path;
    void *handle = OsDLibraryOpen(full.c_str());
    if (handle == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "open module error[%s]!, path[%s]",
                              DlError().c_str(), path.c_str());
        return -1;
    }
    PinLibrary(full);
    MediaLogger::LogPrint(MediaLogger::INFO, "RegisterModule", kFile, __LINE__, "dlopen finished");

    auto query = reinterpret_cast<MediaModuleQuery>(OsDLibrarySym(handle, querySymbol.c_str()));
    if (query == nullptr) {
        std::string error = DlError();
        OsDLibraryClose(handle);
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "unkown query error[%s]!, path[%s]",
                              error.c_str(), path.c_str());
        return -1;
    }
    std::vector<uint32_t> offered;
    query(apiVersion.c_str(), &offered);
    for (uint32_t type : offered) {
        if (TypeHeld(type)) {
            OsDLibraryClose(handle);
            MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "already exist type=%x", type);
            return -1;
        }
    }

    LoadInfo info{queueServerName, path, {}};
    auto load = reinterpret_cast<MediaModuleLoad>(OsDLibrarySym(handle, loadSymbol.c_str()));
    MediaLogger::LogPrint(MediaLogger::INFO, "RegisterModule", kFile, __LINE__, "module loading");
    if (load == nullptr) {
        OsDLibraryClose(handle);
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "unkown load");
        return -1;
    }
    MediaRegistrySnapshot before;
    if (load(&info) != 0) {
        // Whatever the module registered before it failed would point into a module that
        // nobody unloads: it is taken back.
        int undone = before.Undo();
        OsDLibraryClose(handle);
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "load return error");
        if (undone > 0) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__,
                                  "undid %d registrations of path[%s]", undone, path.c_str());
        }
        return -1;
    }
    auto unload = reinterpret_cast<MediaModuleUnload>(OsDLibrarySym(handle, unloadSymbol.c_str()));

    Record record{{}, query, load, unload, handle};
    for (uint32_t type : info.registeredTypes) {
        if (TypeHeld(type)) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModule", kFile, __LINE__, "Suspiciously loaded type=%x",
                                  type);
            continue;
        }
        record.types.push_back(type);
    }
    modules.push_back(std::move(record));
    MediaLogger::LogPrint(MediaLogger::INFO, "RegisterModule", kFile, __LINE__, "open module [%s] success", path.c_str());
    return 0;
}

int ModuleManager::RegisterModuleByStaticLib(const std::string &name)
{
    if (name.empty()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "RegisterModuleByStaticLib", kFile, __LINE__, "err name");
        return -1;
    }
    auto it = StaticModules().find(name);
    if (it == StaticModules().end() || it->second.query == nullptr || it->second.load == nullptr) {
        return -1;
    }
    std::vector<uint32_t> offered;
    it->second.query(apiVersion.c_str(), &offered);
    LoadInfo info{queueServerName, name, {}};
    return it->second.load(&info);
}

void ModuleManager::UnregisterModule(uint32_t type)
{
    for (auto record = modules.begin(); record != modules.end(); ++record) {
        auto it = std::find(record->types.begin(), record->types.end(), type);
        if (it == record->types.end()) {
            continue;
        }
        record->types.erase(it);
        if (record->unload != nullptr) {
            record->unload(type);
        }
        if (record->types.empty()) {
            OsDLibraryClose(record->handle);
            modules.erase(record);
        }
        return;
    }
}

void ModuleManager::UnregisterAllModules()
{
    // Every module unloads before the first library is closed: unloading one module may still
    // reach objects of another.
    for (const Record &record : modules) {
        if (record.unload == nullptr) {
            continue;
        }
        for (uint32_t type : record.types) {
            record.unload(type);
        }
    }
    for (const Record &record : modules) {
        OsDLibraryClose(record.handle);
    }
    modules.clear();
}

std::string ModuleManager::GetServerName()
{
    return queueServerName;
}

IModuleLoader *ModuleManager::GetInterface()
{
    return this;
}

void ModuleManager::Clear()
{
    UnregisterAllModules();
}

void *ModuleManager::Interfaces()
{
    return static_cast<IModuleLoader *>(this);
}

void ModuleManager::OnDeregisterMedia()
{
    UnregisterAllModules();
}

std::vector<std::vector<uint32_t>> ModuleManager::ModuleTypes() const
{
    std::vector<std::vector<uint32_t>> types;
    for (const Record &record : modules) {
        types.push_back(record.types);
    }
    return types;
}

int MediaStartInitializer(InitParameters &params)
{
    if (IMedia::GetMedia(static_cast<int>(kModuleManagerType)) != nullptr) {
        return -1;
    }
    ModuleManager *manager = new (std::nothrow) ModuleManager(params);
    if (manager == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    return 0;
}

int MediaStartUnInitializer()
{
    Media *manager = IMedia::GetMedia(static_cast<int>(kModuleManagerType));
    if (manager != nullptr) {
        manager->Shutdown();
    }
    return 0;
}
