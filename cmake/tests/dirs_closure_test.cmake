# The folders a build limited by VYRA_DIRS takes along: each case names the folders asked for and
# folders their build cannot do without. Run as: cmake -DVYRA_ROOT=<source tree> -P <this file>
cmake_minimum_required(VERSION 3.25)
set(CMAKE_SOURCE_DIR ${VYRA_ROOT})
include(${VYRA_ROOT}/cmake/Vyra.cmake)
vyra_deliverable_dirs(_all)
# "wanted|needed;needed" per case.
set(_cases
    # The OS video layer adds its sources and include folders to the service's library: found
    # only through the headers the service includes.
    "video/master|video/master/osv,os/msg"
    "os/msg|os/lock")
set(_failed 0)
foreach(_case ${_cases})
  string(REGEX REPLACE "[|,]" ";" _parts "${_case}")
  list(GET _parts 0 _wanted)
  list(SUBLIST _parts 1 -1 _needed)
  vyra_dirs_with_dependencies(_got "${_all}" "${_wanted}")
  foreach(_n ${_needed})
    if(NOT _n IN_LIST _got)
      message(SEND_ERROR "VYRA_DIRS=${_wanted} leaves out ${_n}: ${_got}")
      set(_failed 1)
    endif()
  endforeach()
  if(NOT _wanted IN_LIST _got)
    message(SEND_ERROR "VYRA_DIRS=${_wanted} leaves out itself")
  endif()
endforeach()
# A folder low in the tree takes nothing above it along.
vyra_dirs_with_dependencies(_got "${_all}" "os/lock")
foreach(_d ${_got})
  if(_d MATCHES "^(video|share|gui|mediacontrol)/")
    message(SEND_ERROR "VYRA_DIRS=os/lock takes ${_d} along")
  endif()
endforeach()
