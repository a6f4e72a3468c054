# 64-bit Windows: the same sources for the end-to-end tests on machines that
# cannot run 32-bit code. The product is the 32-bit build.
set(SALDRIN_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
