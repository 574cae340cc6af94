# 32-bit Windows console program with MinGW-w64; tests run under Wine.
#   cmake -S . -B build/win32 --toolchain cmake/toolchains/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triplet i686-w64-mingw32)
# SSE2 arithmetic, so that double results round as on every other platform;
# the acceptance test still uses the x87's long double on purpose.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
