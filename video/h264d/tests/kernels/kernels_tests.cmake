# The kernel table's tests: detection over recorded processors, selection, the report, the
# decoder's own kernels, the SIMD deblocking over every threshold and strength, and every
# selected SIMD slot against the portable one.
vyra_test(h264d_kernel_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_detect_test.cpp ${CMAKE_CURRENT_LIST_DIR}/kernel_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/decoder_kernels_test.cpp ${CMAKE_CURRENT_LIST_DIR}/deblock_simd_test.cpp
  LINK libJbx_Video_H264D_objs)
