# The decoder's kernel table and processor detection, compiled into the decoder's object
# library; the kernels come from libplat_h264d_kernels, the bounded copy and fill from
# libboundsafe.
target_sources(libJbx_Video_H264D_objs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/asm_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_detect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_select.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deblock_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deblock_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mc_chroma_ssse3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mc_chroma_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idct4x4_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idct4x4_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intra_ssse3.cpp)
target_link_libraries(libJbx_Video_H264D_objs PUBLIC libplat_h264d_kernels libboundsafe)
target_link_libraries(libJbx_Video_H264D PRIVATE libplat_h264d_kernels libboundsafe)
