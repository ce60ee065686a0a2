/* The configuration file "<cfg dir>/om/log_config.xml" of the log service. */
#include <stdio.h>
#include <string.h>

#include <atomic>

#include <tinyxml2.h>

#include "boundsafe.h"
#include "plog_internal.h"
#include "vyra_om_cust_util.h"


namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::atomic<const char *(*)(void)> g_cfgDirSource{nullptr};
std::atomic<uint32_t> g_brief{0u};

const char *CfgDir()
{
    auto source = g_cfgDirSource.load();
    if (source != nullptr) {
        return source();
    }
    return VyraOmCustUtilGetCfgPath();
}

uint32_t LoadCfgDoc(XMLDocument &doc, XMLElement **root)
{
    const char *dir = CfgDir();
    if (dir == nullptr) {
        PLOG_PRINT(1, "VyraOmCustUtilGetCfgPath error");
        PLOG_PRINT(1, "get config file path failed ret = %u", 1u);
        return PLOG_ERR_FAIL;
    }
    size_t dirLen = strlen(dir);
    const char *sep = (dirLen > 0u && dir[dirLen - 1u] != '/') ? "/" : "";
    char path[PLOG_ROOT_BUF_LEN];
    int n = snprintf(path, sizeof(path), "%s%s%s", dir, sep, "om/log_config.xml");
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        PLOG_PRINT(1, "full path error");
        PLOG_PRINT(1, "get config file path failed ret = %u", 1u);
        return PLOG_ERR_FAIL;
    }
    PLOG_PRINT(1, "path %s", path);
    FILE *fp = OsFopen(path, "rb");
    if (fp == nullptr) {
        PLOG_PRINT(1, "xmlParseFile fail");
        return PLOG_ERR_FAIL;
    }
    tinyxml2::XMLError err = doc.LoadFile(fp);
    (void)OsFclose(fp);
    if (err != tinyxml2::XML_SUCCESS) {
        PLOG_PRINT(1, "xmlParseFile fail");
        return PLOG_ERR_FAIL;
    }
    *root = doc.FirstChildElement();
    if (*root == nullptr) {
        PLOG_PRINT(1, "xmlDocGetRootElement fail");
        return PLOG_ERR_XML_ROOT;
    }
    if (strcmp((*root)->Name(), "logCnfigData") != 0) {
        PLOG_PRINT(1, "err root node:%s", (*root)->Name());
        return PLOG_ERR_XML_NODE;
    }
    return PLOG_OK;
}

/* The element `node` must exist and carry `name`; otherwise 57 with "node null" or `errFmt`. */
uint32_t Expect(const XMLElement *node, const char *name, const char *errFmt)
{
    if (node == nullptr) {
        PLOG_PRINT(1, "node null");
        return PLOG_ERR_XML_NODE;
    }
    if (strcmp(node->Name(), name) != 0) {
        PLOG_PRINT(1, errFmt, node->Name());
        return PLOG_ERR_XML_NODE;
    }
    return PLOG_OK;
}

const char *Text(const XMLElement *node)
{
    const char *t = node->GetText();
    return t != nullptr ? t : "";
}

/* A number element within [lo, hi]; 1 with errFmt(value, ret) otherwise. */
uint32_t ReadRange(const XMLElement *node, uint32_t lo, uint32_t hi, const char *errFmt, uint32_t *out)
{
    uint32_t v = 0u;
    uint32_t ret = CheckInput(node->GetText(), &v);
    if (ret != PLOG_OK || v < lo || v > hi) {
        PLOG_PRINT(1, errFmt, v, ret);
        return PLOG_ERR_FAIL;
    }
    *out = v;
    return PLOG_OK;
}

uint32_t ParseOneLogBaseInfo(const XMLElement *type, PlogTypeCfg *cfg)
{
    const XMLElement *node = type->FirstChildElement();
    uint32_t ret = Expect(node, "cacheSize", "err cache size node:%s");
    if (ret == PLOG_OK) {
        ret = ReadRange(node, 131072u, 1048576u, "err cache size:%u, ret:%u", &cfg->ulCacheSize);
    }
    if (ret != PLOG_OK) {
        return ret;
    }
    node = node->NextSiblingElement();
    if ((ret = Expect(node, "fileSize", "err file size node:%s")) != PLOG_OK ||
        (ret = ReadRange(node, 262144u, 10485760u, "err file size:%u, ret:%u", &cfg->ulFileSize)) != PLOG_OK) {
        return ret;
    }
    node = node->NextSiblingElement();
    uint32_t fileNum = 0u;
    if ((ret = Expect(node, "fileNum", "err file size node:%s")) != PLOG_OK ||
        (ret = ReadRange(node, 2u, 9u, "err file num:%u, ret:%u", &fileNum)) != PLOG_OK) {
        return ret;
    }
    cfg->ulDirSize = fileNum * cfg->ulFileSize;
    node = node->NextSiblingElement();
    if ((ret = Expect(node, "folderName", "err file size node:%s")) != PLOG_OK) {
        return ret;
    }
    const char *folder = Text(node);
    size_t len = strlen(folder);
    if (len < 4u || len > 31u || folder[0] != '/' || strchr(folder + 1, '/') != nullptr) {
        PLOG_PRINT(1, "folder name err:%s", folder);
        return PLOG_ERR_PARA;
    }
    char root[PLOG_ROOT_BUF_LEN];
    if (GetLogFilePath(root, sizeof(root), PlogGetBriefMode()) != PLOG_OK) {
        PLOG_PRINT(1, "GetLogFilePath fail");
        return PLOG_ERR_FAIL;
    }
    if (sprintf_s(cfg->acFolder, sizeof(cfg->acFolder), "%s/%s", root, folder + 1) < 0) {
        PLOG_PRINT(1, "sprintf_s err");
        return PLOG_ERR_PARA;
    }
    PLOG_PRINT(1, "folder %s", cfg->acFolder);
    return PLOG_OK;
}

uint32_t ParseOneLogModule(const XMLElement *module, CreateLogConfig *cfg)
{
    const XMLElement *node = module->FirstChildElement();
    uint32_t ret = Expect(node, "name", "err module name node:%s");
    if (ret != PLOG_OK) {
        return ret;
    }
    const char *name = Text(node);
    size_t len = strlen(name);
    if (len == 0u || len > 31u || strcpy_s(cfg->name, sizeof(cfg->name), name) != EOK) {
        PLOG_PRINT(1, "sprintf_s err");
        return PLOG_ERR_PARA;
    }
    /* The name becomes a file name in the custom-log folder: it must not lead out of it. */
    if (!PlogIsPlainLogName(name)) {
        PLOG_PRINT(1, "module name err:%s", name);
        memset(cfg->name, 0, sizeof(cfg->name));
        return PLOG_ERR_PARA;
    }
    node = node->NextSiblingElement();
    if ((ret = Expect(node, "maxSize", "err max size node:%s")) != PLOG_OK) {
        return ret;
    }
    uint32_t v = 0u;
    ret = CheckInput(node->GetText(), &v);
    if (ret != PLOG_OK) {
        PLOG_PRINT(1, "err cache size:%u, ret:%u", v, ret);
        return PLOG_ERR_FAIL;
    }
    if (v < PLOG_CREATE_MAX_SIZE_MIN || v > PLOG_CREATE_MAX_SIZE_MAX) {
        PLOG_PRINT(1, "max size err, logMaxSize = %d", static_cast<int>(v));
        return PLOG_ERR_MAX_SIZE;
    }
    cfg->maxSize = v;
    node = node->NextSiblingElement();
    if ((ret = Expect(node, "fileNum", "err file size node:%s")) != PLOG_OK ||
        (ret = ReadRange(node, 2u, 9u, "err file num:%u, ret:%u", &cfg->fileNum)) != PLOG_OK) {
        return ret;
    }
    node = node->NextSiblingElement();
    if ((ret = Expect(node, "fileSize", "err file size node:%s")) != PLOG_OK ||
        (ret = ReadRange(node, 524288u, 10485760u, "err file size:%u, ret:%u", &cfg->fileSize)) != PLOG_OK) {
        return ret;
    }
    return PLOG_OK;
}

void ParseCacheInfo(const XMLElement *modules, PlogConfig *config)
{
    const XMLElement *info = modules->NextSiblingElement();
    if (info == nullptr) {
        PLOG_PRINT(1, "node null");
        return;
    }
    if (strcmp(info->Name(), "logCacheInfo") != 0) {
        PLOG_PRINT(1, "err modules node:%s", info->Name());
        return;
    }
    const XMLElement *node = info->FirstChildElement();
    if (node == nullptr) {
        PLOG_PRINT(1, "node null");
        return;
    }
    if (strcmp(node->Name(), "clientCacheNum") != 0) {
        PLOG_PRINT(1, "err client cache num node:%s", node->Name());
    } else {
        uint32_t v = 0u;
        uint32_t ret = CheckInput(node->GetText(), &v);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "err client cache num:%u, ret:%u", v, ret);
        } else if (v > 512u) {
            PLOG_PRINT(1, "max size err, logMaxSize = %d", static_cast<int>(v));
        } else {
            config->ulClientCacheNum = v;
        }
    }
    struct {
        const char *name;
        float *field;
    } pcts[] = {{"ModuleCchSavePct", &config->fModuleCchSavePct},
                {"ModuleCchFullPct", &config->fModuleCchFullPct},
                {"CchSavePct", &config->fCchSavePct},
                {"CchFullPct", &config->fCchFullPct}};
    for (const auto &p : pcts) {
        node = node->NextSiblingElement();
        if (node == nullptr) {
            PLOG_PRINT(1, "node null");
            return;
        }
        if (strcmp(node->Name(), p.name) != 0) {
            PLOG_PRINT(1, "err node:%s - %s", node->Name(), p.name);
            continue;
        }
        uint32_t v = 0u;
        uint32_t ret = CheckInput(node->GetText(), &v);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "err pct size:%u, ret:%u", v, ret);
        } else if (v > 100u) {
            PLOG_PRINT(1, "pct size err, pct size = %d", static_cast<int>(v));
        } else {
            *p.field = static_cast<float>(v) / 100.0f;
        }
    }
}

}  // namespace

void PlogSetCfgDirSourceForTest(const char *(*source)(void))
{
    g_cfgDirSource.store(source);
}

void PlogConfigResetForTest()
{
    g_brief.store(0u);
}

extern "C" void PlogSetBriefMode(const char *text)
{
    if (text != nullptr && strcmp(text, "brief") == 0) {
        g_brief.store(1u);
    }
}

extern "C" uint32_t PlogGetBriefMode(void)
{
    return g_brief.load();
}

extern "C" uint32_t CheckInput(const char *text, uint32_t *value)
{
    if (text == nullptr || text[0] == '\0' || value == nullptr) {
        PLOG_PRINT(1, "inputStrPara nullptr");
        return PLOG_ERR_FAIL;
    }
    size_t len = strlen(text);
    for (size_t i = 0u; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            PLOG_PRINT(1, "CheckInput ret:%u", 1u);
            return PLOG_ERR_FAIL;
        }
    }
    if (len > 10u) {
        PLOG_PRINT(1, "len err:%u", static_cast<uint32_t>(len));
        return PLOG_ERR_FAIL;
    }
    if (len == 10u && strcmp(text, "4294967295") > 0) {
        PLOG_PRINT(1, "input str para err");
        return PLOG_ERR_FAIL;
    }
    uint64_t v = 0u;
    for (size_t i = 0u; i < len; ++i) {
        v = v * 10u + static_cast<uint64_t>(text[i] - '0');
    }
    *value = static_cast<uint32_t>(v);
    return PLOG_OK;
}

extern "C" void PlogConfigDefaults(PlogConfig *config)
{
    memset(config, 0, sizeof(*config));
    config->fCchFullPct = 0.8f;
    config->fCchSavePct = 0.2f;
    config->fTimeSavePct = 1.0f;
    config->ulClientCacheNum = PLOG_CACHE_DEFAULT_SIZE;
    config->fModuleCchSavePct = 0.5f;
    config->fModuleCchFullPct = 0.8f;
}

extern "C" uint32_t GetLogCfgFromXml(PlogConfig *config)
{
    if (config == nullptr) {
        return PLOG_ERR_FAIL;
    }
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    XMLElement *root = nullptr;
    uint32_t ret = LoadCfgDoc(doc, &root);
    if (ret != PLOG_OK) {
        return ret;
    }
    const XMLElement *nameCfg = root->FirstChildElement("logFileNameCfg");
    if (nameCfg == nullptr) {
        PLOG_PRINT(1, "node null");
    } else {
        const XMLElement *mode = nameCfg->FirstChildElement();
        if ((ret = Expect(mode, "mode", "err base info node:%s")) != PLOG_OK) {
            return ret;
        }
        PlogSetBriefMode(Text(mode));
    }
    const XMLElement *base = root->FirstChildElement("logBaseInfo");
    if (base == nullptr) {
        PLOG_PRINT(1, "node null");
        return PLOG_ERR_XML_NODE;
    }
    uint32_t i = 0u;
    for (const XMLElement *type = base->FirstChildElement(); type != nullptr && i < PLOG_TYPE_NUM;
         type = type->NextSiblingElement(), ++i) {
        ret = ParseOneLogBaseInfo(type, &config->astTypeCfg[i]);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "ParseOneLogBaseInfo fail:%u", ret);
            return ret;
        }
    }
    const XMLElement *modules = base->NextSiblingElement();
    if ((ret = Expect(modules, "modules", "err modules node:%s")) != PLOG_OK) {
        return ret;
    }
    uint32_t j = 0u;
    for (const XMLElement *module = modules->FirstChildElement(); module != nullptr && j < PLOG_MODULE_CFG_NUM;
         module = module->NextSiblingElement(), ++j) {
        ret = ParseOneLogModule(module, &config->astModuleCfg[j]);
        if (ret != PLOG_OK) {
            PLOG_PRINT(1, "ParseOneLogModule fail:%u", ret);
            return ret;
        }
    }
    ParseCacheInfo(modules, config);
    return PLOG_OK;
}
