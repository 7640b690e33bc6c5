# Glob compiler and set.
sorvex_add_gtest(NAME sorvex_glob_test
  SOURCES ${SORVEX_TEST_DIR}/glob_pattern_test.cpp
          ${SORVEX_TEST_DIR}/glob_set_test.cpp
          ${SORVEX_TEST_DIR}/glob_wildmatch_corpus_test.cpp
  LIBS sorvex_scanner
  LABELS asan tsan)
