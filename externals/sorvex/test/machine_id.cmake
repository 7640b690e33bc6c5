# Machine identifier.
sorvex_add_gtest(NAME sorvex_machine_id_test
  SOURCES ${SORVEX_TEST_DIR}/machine_id_test.cpp
  LIBS sorvex_machine_id
  LABELS asan tsan)
