// The machine identifier: picking the UUID out of ioreg's output, and
// running a fake `ioreg` put first on the PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "machine_id/machine_id.h"
#include "scan_test_tree.h"

namespace sorvex::machine_id {
namespace {

struct ParseCase {
  const char* output;
  const char* expected;  // nullptr: none found
};

class FindPlatformUuidTest : public testing::TestWithParam<ParseCase> {};

TEST_P(FindPlatformUuidTest, PicksTheFirstUsableLine) {
  const ParseCase& c = GetParam();
  const std::optional<std::string> id = FindPlatformUuid(c.output);
  if (c.expected == nullptr) {
    EXPECT_FALSE(id.has_value()) << *id;
  } else {
    EXPECT_EQ(id.value_or("<none>"), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindPlatformUuidTest,
    testing::Values(
        ParseCase{"+-o Mac  <class IOPlatformExpertDevice>\n    {\n"
                  "      \"IOPlatformUUID\" = \"1a2b3c4d-0000-4e5f-8a9b-abcdef012345\"\n    }\n",
                  "1A2B3C4D-0000-4E5F-8A9B-ABCDEF012345"},
        ParseCase{"\"IOPlatformUUID\" = \"00000000-0000-0000-0000-000000000000\"\n"
                  "\"IOPlatformUUID\" = \"00000000000000000000000000000000\"\n"
                  "  \"IOPlatformUUID\" = \"ffffffffffffffffffffffffffffffff\"\r\n",
                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        ParseCase{"\"IOPlatformUUID\" = \"00000000-0000-0000-0000-000000000000\"\n", nullptr},
        ParseCase{"\"IOPlatformUUID\" = \"0123456789ABCDEF0123456789ABCDE\"\n", nullptr},    // 31 digits
        ParseCase{"\"IOPlatformUUID\" = \"0123456789ABCDEF0123456789ABCDEF0\"\n", nullptr},  // 33 digits
        ParseCase{"\"IOPlatformUUID\" = \"0123456789ABCDEF0123456789ABCDEG\"\n", nullptr},   // G
        ParseCase{"\"IOPlatformUUID\" = \"0123456789ABCDEF 123456789ABCDEF\"\n", nullptr},   // inner space
        ParseCase{"\"IOPlatformUUID\"=\"0123456789ABCDEF0123456789ABCDEF\"\n", nullptr},     // no " = "
        ParseCase{"\"IOPlatformUUID\" = \xC2\xA0\"\"0123-4567-89ab-cdef-0123-4567-89ab-cdef\"\"\xE3\x80\x80",
                  "0123-4567-89AB-CDEF-0123-4567-89AB-CDEF"},  // Unicode white space, repeated quotes
        ParseCase{"\"IOPlatformUUID\" = \"\xFF\"\n\"IOPlatformUUID\" = 0123456789abcdef0123456789abcdef\n",
                  "0123456789ABCDEF0123456789ABCDEF"},
        ParseCase{"", nullptr}));

// Puts a fake `ioreg` in a directory that becomes the whole PATH.
class FakeIoregTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", tree_.root().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void WriteIoreg(const std::string& script_body) {
    const std::string file = tree_.Path("ioreg");
    std::ofstream(file) << "#!/bin/sh\n" << script_body;
    chmod(file.c_str(), 0755);
  }

  scanner::testing_support::TestTree tree_;
  std::string saved_path_;
};

TEST_F(FakeIoregTest, ReturnsTheUuidWhenCalledWithTheThreeArguments) {
  WriteIoreg(
      "[ \"$#\" = 3 ] && [ \"$1\" = -rd1 ] && [ \"$2\" = -c ] && [ \"$3\" = IOPlatformExpertDevice ] || exit 3\n"
      "read line && exit 4\n"  // standard input is empty
      "echo '  \"IOPlatformUUID\" = \"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"'\n");
  MachineIdResult result = ReadMachineId();
  EXPECT_EQ(result.id.value_or(result.error), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
}

TEST_F(FakeIoregTest, ReportsEachFailure) {
  MachineIdResult missing = ReadMachineId();
  EXPECT_FALSE(missing.id.has_value());
  EXPECT_EQ(missing.error, "ioreg 실행 실패: No such file or directory (os error 2)");

  WriteIoreg("echo '\"IOPlatformUUID\" = \"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"'\nexit 1\n");
  EXPECT_EQ(ReadMachineId().error, "ioreg가 실패했습니다.");

  WriteIoreg("kill -9 $$\n");
  EXPECT_EQ(ReadMachineId().error, "ioreg가 실패했습니다.");

  WriteIoreg("echo nothing here\n");
  EXPECT_EQ(ReadMachineId().error, "IOPlatformUUID를 찾지 못했습니다.");
}

}  // namespace
}  // namespace sorvex::machine_id
