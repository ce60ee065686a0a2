// Internals of the password rules reached by the tests.
#ifndef VYRA_PWDCHECK_INTERNAL_H
#define VYRA_PWDCHECK_INTERNAL_H

#include <stdint.h>

#include <string>
#include <vector>

// Loads one list file; 0 and the entries, or 1 and an empty list.
uint32_t PwdLoadWeakListForTest(const char *path, std::vector<std::string> *entries);
// The current paths of the product list, the imported list and its temporary file.
std::string PwdProductListPathForTest();
std::string PwdImportedListPathForTest();

#endif
