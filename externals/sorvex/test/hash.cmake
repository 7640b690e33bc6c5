# Hashing, the hasher pool and the debug-line helpers.
# All run again under AddressSanitizer+UBSan and ThreadSanitizer (labels).
sorvex_add_gtest(NAME sorvex_hash_compute_test
  SOURCES ${SORVEX_TEST_DIR}/hash_compute_test.cpp
  LIBS sorvex_hasher
  LABELS asan tsan)
# Every MD5 lane kernel the processor runs, against GLib's MD5.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SORVEX_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
sorvex_add_gtest(NAME sorvex_md5_lanes_test
  SOURCES ${SORVEX_TEST_DIR}/md5_lanes_test.cpp
  LIBS sorvex_hasher PkgConfig::SORVEX_TEST_GLIB
  LABELS asan tsan)
sorvex_add_gtest(NAME sorvex_frame_debug_test
  SOURCES ${SORVEX_TEST_DIR}/frame_debug_test.cpp
  LIBS sorvex_common
  LABELS asan tsan)
sorvex_add_gtest(NAME sorvex_pool_channel_test
  SOURCES ${SORVEX_TEST_DIR}/pool_channel_test.cpp
  LIBS sorvex_hasher
  LABELS asan tsan)
sorvex_add_gtest(NAME sorvex_pool_controller_test
  SOURCES ${SORVEX_TEST_DIR}/pool_controller_test.cpp
  LIBS sorvex_hasher
  LABELS asan tsan)
sorvex_add_gtest(NAME sorvex_pool_hasher_test
  SOURCES ${SORVEX_TEST_DIR}/pool_hasher_test.cpp
  LIBS sorvex_hasher
  LABELS asan tsan)
