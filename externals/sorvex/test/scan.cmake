# Path filter, walker, scope folders and the scan operation.
sorvex_add_gtest(NAME sorvex_scan_test
  SOURCES ${SORVEX_TEST_DIR}/scan_path_filter_test.cpp
          ${SORVEX_TEST_DIR}/scan_walker_test.cpp
          ${SORVEX_TEST_DIR}/scan_scope_test.cpp
  LIBS sorvex_scanner
  LABELS asan tsan)

# Unicode conformance: Debian's unicode-data files, read through libbz2.
find_library(BZ2_LIBRARY NAMES bz2 REQUIRED)
sorvex_add_gtest(NAME sorvex_scan_unicode_test
  SOURCES ${SORVEX_TEST_DIR}/scan_unicode_test.cpp
  LIBS sorvex_scanner ${BZ2_LIBRARY}
  LABELS asan)
