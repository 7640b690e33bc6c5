# Path filter, walker, scope folders and the scan operation (scanning issue).
sorvex_add_gtest(NAME sorvex_scan_test
  SOURCES ${SORVEX_TEST_DIR}/scan_path_filter_test.cpp
          ${SORVEX_TEST_DIR}/scan_walker_test.cpp
          ${SORVEX_TEST_DIR}/scan_scope_test.cpp
  LIBS sorvex_scanner
  LABELS asan tsan)
