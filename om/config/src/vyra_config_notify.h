/*
 * The registry of modules announced to the configuration service and the change notices it
 * sends them. Used on the service's request task only.
 */
#ifndef VYRA_CONFIG_NOTIFY_H
#define VYRA_CONFIG_NOTIFY_H

#include "vyra_config_mgr.h"
#include "vyra_om_config_client.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace config_notify {

/* Registers a module under its upper-cased name. The first registration of a name holds,
 * except that a new announcement from the same process replaces it (the module's task may
 * have moved). */
void Register(const ConfigModuleInfo &info);
/* The first registered module, in name order, of that process; empty when none. */
std::string ModuleOfProc(const char *procName);
/* A copy of the registry (tests and diagnostics). */
std::map<std::string, ConfigModuleInfo> Registry();
/* Empties the registry (a service started again in one process). */
void ClearRegistry();

/* Addresses a notice to a registered module and attaches the payload: 0, 8 for a module
 * that is not registered, 18 for a name that does not fit. */
int InitMsgBlock(TagMsgBlock *msg, uint32_t msgId, const std::string &module, void *payload, uint32_t len);
/* The record of a notice for one written key and value: 0 or 15. A value of index 255 or
 * more is named by its full key with the "no instance" index. */
int Item2Index(vyra_config_mgr &mgr, ConfigIndexedRecord &record, const std::string &key, const std::string &value);
/* The packages (first record, count) that carry the records in order, each within the
 * client's limits: at most 500 records and at most 255 consecutive records of one key. */
std::vector<std::pair<size_t, size_t>> SplitPackages(const ConfigIndexedRecord *records, size_t count);
/* Change notice of one written key to each watcher but the sender's module. */
int Notify(vyra_config_mgr &mgr, const std::string *key, const std::string &value,
           const std::vector<std::string> &watchers, const std::string &sender);
/* Change notices of many keys, one per module but the sender's module. */
int NotifyLists(vyra_config_mgr &mgr, const ConfigNotifyMap &lists, const std::string &sender);

} // namespace config_notify

#endif /* VYRA_CONFIG_NOTIFY_H */
