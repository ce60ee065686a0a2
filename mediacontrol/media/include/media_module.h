// The module manager and the plug-in interface. Media-control plug-ins are shared libraries
// that each provide a few media types. The module manager opens such a library by plain name
// from the media-control plug-in directory, asks it which types it provides, refuses it when
// one of them is provided already, lets it create and register its objects, and keeps a record
// per library so that single types or all libraries can be unloaded later.
//
// Every plug-in exports three entry points with C linkage (MEDIA_MODULE_ENTRY below):
//   void vyra_mediacontrol_module_query(const char *apiVersion, std::vector<uint32_t> *types);
//   int  vyra_mediacontrol_module_load(LoadInfo *info);      // 0 on success
//   void vyra_mediacontrol_module_unload(uint32_t type);     // may be missing
// C++ types cross the boundary, so the loader and its plug-ins use one build of the standard
// library. Plug-ins link this library and never carry registries of their own. A plug-in stays
// mapped until the process ends, also after its record is gone, since threads it started may
// still run its code.
#ifndef MEDIA_MODULE_H
#define MEDIA_MODULE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"
#include "media.h"

#define MEDIA_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

struct InitParameters {
    const char *processName;
    const char *queueServerName;
};

struct LoadInfo {
    std::string queueServerName;
    std::string modulePath;
    // The module appends every media type it registered.
    std::vector<uint32_t> registeredTypes;
};

typedef void (*MediaModuleQuery)(const char *apiVersion, std::vector<uint32_t> *types);
typedef int (*MediaModuleLoad)(LoadInfo *info);
typedef void (*MediaModuleUnload)(uint32_t type);

constexpr uint32_t kModuleManagerType = 0x1800000;

class VYRA_MEDIACONTROL_MEDIA_API IModuleLoader {
public:
    virtual ~IModuleLoader();
    // 0, or -1 for every failure (with its log line).
    virtual int RegisterModule(const std::string &path) = 0;
    virtual int RegisterModuleByStaticLib(const std::string &name) = 0;
    virtual void UnregisterModule(uint32_t type) = 0;
    virtual void UnregisterAllModules() = 0;
    virtual std::string GetServerName() = 0;
    virtual IModuleLoader *GetInterface() = 0;
    virtual void Clear() = 0;
};

class VYRA_MEDIACONTROL_MEDIA_API ModuleManager : public IModuleLoader, public Media {
public:
    struct StaticModule {
        MediaModuleQuery query;
        MediaModuleLoad load;
        MediaModuleUnload unload;
    };

    explicit ModuleManager(const InitParameters &params);
    ~ModuleManager() override;

    int RegisterModule(const std::string &path) override;
    int RegisterModuleByStaticLib(const std::string &name) override;
    void UnregisterModule(uint32_t type) override;
    void UnregisterAllModules() override;
    std::string GetServerName() override;
    IModuleLoader *GetInterface() override;
    void Clear() override;

    void *Interfaces() override;
    void OnDeregisterMedia() override;

    // The types held by each loaded module, in load order.
    std::vector<std::vector<uint32_t>> ModuleTypes() const;
    // The directory plug-ins are loaded from: the directory of this library.
    static std::string PluginDirectory();

    // Statically linked modules by name; nothing in this system adds to it.
    static std::map<std::string, StaticModule> &StaticModules();

private:
    struct Record {
        std::vector<uint32_t> types;
        MediaModuleQuery query;
        MediaModuleLoad load;
        MediaModuleUnload unload;
        void *handle;
    };

    bool TypeHeld(uint32_t type) const;

    const std::string querySymbol = "vyra_mediacontrol_module_query";
    const std::string loadSymbol = "vyra_mediacontrol_module_load";
    const std::string unloadSymbol = "vyra_mediacontrol_module_unload";
    std::string queueServerName;
    std::vector<Record> modules;
    const std::string apiVersion = "media_core_api_1_0";
};

// Creates and registers the module manager; -1 when one exists already or it cannot be made.
VYRA_MEDIACONTROL_MEDIA_API int MediaStartInitializer(InitParameters &params);
// Shuts the registered module manager down, which unloads every module; 0.
VYRA_MEDIACONTROL_MEDIA_API int MediaStartUnInitializer();

#endif
