# Writes the configuration keys the system's own code names to a header (-DROOT=<source tree>
# -DOUT=<header>): every key-shaped text literal ("MODULE.PART[.PART...]") of a production source
# file that talks to the configuration service, and the keys of the media-control key table,
# whose rows name a prefix, a suffix and a port range. Tests, fuzz targets, benchmarks and the
# configuration service and its client themselves are not callers.
cmake_policy(SET CMP0057 NEW)
cmake_policy(SET CMP0007 NEW)
file(GLOB_RECURSE _sources RELATIVE ${ROOT}
     ${ROOT}/share/*.cpp ${ROOT}/share/*.h ${ROOT}/mediacontrol/*.cpp ${ROOT}/mediacontrol/*.h
     ${ROOT}/mediaprocess/*.cpp ${ROOT}/mediaprocess/*.h ${ROOT}/video/*.cpp ${ROOT}/video/*.h
     ${ROOT}/audio/*.cpp ${ROOT}/audio/*.h ${ROOT}/om/*.cpp ${ROOT}/om/*.h ${ROOT}/gui/*.cpp ${ROOT}/gui/*.h
     ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h ${ROOT}/net/*.cpp ${ROOT}/net/*.h ${ROOT}/tools/*.cpp)
# A caller's folder: its sources and the headers beside them (where its key names often stand).
set(_callerDirs "")
foreach(_f ${_sources})
  if(_f MATCHES "(^|/)(tests|fuzz|bench|e2e)/" OR _f MATCHES "^om/config/" OR _f MATCHES "^om/clients/config_client/")
    continue()
  endif()
  file(READ ${ROOT}/${_f} _text)
  if(_text MATCHES "VyraOmConfig(String|copyStr2Key|Watch)|MediaConfig(Get|Set|AddValue)|VyraVideoString(Get|Set)|GetShareConfig|WriteItem\\(cb")
    get_filename_component(_d ${_f} DIRECTORY)
    list(APPEND _callerDirs ${_d})
  endif()
endforeach()
list(REMOVE_DUPLICATES _callerDirs)
set(_keys "")
foreach(_f ${_sources})
  get_filename_component(_d ${_f} DIRECTORY)
  if(NOT _d IN_LIST _callerDirs OR _f MATCHES "(^|/)(tests|fuzz|bench|e2e)/")
    continue()
  endif()
  file(READ ${ROOT}/${_f} _text)
  string(REGEX MATCHALL "\"[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z0-9_%]+)+\"" _found "${_text}")
  foreach(_k ${_found})
    string(REPLACE "\"" "" _k "${_k}")
    # File names are not keys.
    if(_k MATCHES "\\.(so|xml|txt|log|json|ini|pem|h|cpp|dat|zip|png|db|sh|conf|crt|key|csv|cer|der|p12|tmp|wav|yuv|YUV|exec)$")
      continue()
    endif()
    list(APPEND _keys ${_k})
  endforeach()
  # Table rows of a prefix, a suffix and a port range: {"PREFIX", ".SUFFIX", first, last, ...}.
  string(REGEX MATCHALL "[{]\"[A-Z][A-Z0-9_.]*\", \"[A-Z0-9_.]*\", [0-9]+, [0-9]+," _rows "${_text}")
  foreach(_r ${_rows})
    string(REGEX REPLACE "^[{]\"([^\"]*)\", \"([^\"]*)\", ([0-9]+), ([0-9]+),$" "\\1;\\2;\\3;\\4" _p "${_r}")
    list(GET _p 0 _prefix)
    list(GET _p 1 _suffix)
    list(GET _p 2 _first)
    list(GET _p 3 _last)
    foreach(_n RANGE ${_first} ${_last})
      list(APPEND _keys "${_prefix}${_n}${_suffix}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _keys)
list(SORT _keys)
set(_body "")
foreach(_k ${_keys})
  string(APPEND _body "    \"${_k}\",\n")
endforeach()
file(WRITE ${OUT}.new "// Generated from the sources by config/tests/caller_keys.cmake.\nstatic const char *const kCallerKeys[] = {\n${_body}};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
