// Steps shared by the wrappers of libvyra_os_file.
#ifndef OS_FILE_INTERNAL_H
#define OS_FILE_INTERNAL_H

namespace vyra_os_file {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool IsValidUtf8(const char *text);

// What a wrapper may do with a path: go on (0), refuse it as missing (-1, null or empty)
// or refuse it as not convertible (1; reported on standard error, errno EILSEQ).
int CheckPath(const char *path);

} // namespace vyra_os_file

#endif // OS_FILE_INTERNAL_H
