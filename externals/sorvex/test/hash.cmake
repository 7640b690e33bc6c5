# Hashing, the hasher pool and the debug-line helpers.
# All run again under AddressSanitizer+UBSan and ThreadSanitizer (labels).
sorvex_add_gtest(NAME sorvex_hash_compute_test
  SOURCES ${SORVEX_TEST_DIR}/hash_compute_test.cpp
  LIBS sorvex_hasher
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
