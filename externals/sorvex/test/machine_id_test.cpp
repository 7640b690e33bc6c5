// The machine identifier: picking the UUID out of ioreg's output, running a
// fake `ioreg` put first on the PATH, and the Linux reader over fake files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "machine_id/ioreg_uuid.h"
#include "machine_id/linux_machine_id.h"
#include "scan_test_tree.h"

namespace sorvex::machine_id {
namespace {

// The tests cover two ways to get a machine identifier and the parser behind one of them.
// FindPlatformUuid is fed text directly, ReadIoregPlatformUuid runs whatever ioreg the PATH leads
// to, and ReadLinuxMachineId reads the files it is given in order of preference. Both readers
// return a result with either an identifier or an error text. The tests often fold the two with
// value_or, so an unexpected failure prints its own message.
struct ParseCase {
  const char* output;
  const char* expected;  // nullptr: none found
};

class FindPlatformUuidTest : public testing::TestWithParam<ParseCase> {};

TEST_P(FindPlatformUuidTest, PicksTheFirstUsableLine) {
  const ParseCase& c = GetParam();
  const std::optional<std::string> id = FindPlatformUuid(c.output);
  if (c.expected == nullptr) {
    // The dereference is evaluated only when the expectation fails, which is when a value is
    // present.
    EXPECT_FALSE(id.has_value()) << *id;
  } else {
    EXPECT_EQ(id.value_or("<none>"), c.expected);
  }
}

// A usable line has the quoted key, then " = ", then 32 hex digits once outer white space and
// quotes are stripped and hyphens ignored. The result is upper-cased but keeps its hyphens as they
// stood. An unusable or all-zero value does not end the search: in the second case two zero lines
// are passed over and the third is taken.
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
    // With only this directory on the PATH no installed ioreg can be found. The scripts must
    // therefore keep to shell built-ins such as echo, read and kill.
    setenv("PATH", tree_.root().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void WriteIoreg(const std::string& script_body) {
    const std::string file = tree_.Path("ioreg");
    // The stream closes at the end of this statement; Linux refuses to execute a file that is
    // still open for writing. A second call in the same test replaces the script.
    std::ofstream(file) << "#!/bin/sh\n" << script_body;
    chmod(file.c_str(), 0755);
  }

  scanner::testing_support::TestTree tree_;
  std::string saved_path_;
};

TEST_F(FakeIoregTest, ReturnsTheUuidWhenCalledWithTheThreeArguments) {
  // A wrong argument list exits with 3, and a line on standard input exits with 4. Either one
  // makes the reader return its failure text in place of the identifier.
  WriteIoreg(
      "[ \"$#\" = 3 ] && [ \"$1\" = -rd1 ] && [ \"$2\" = -c ] && [ \"$3\" = IOPlatformExpertDevice ] || exit 3\n"
      "read line && exit 4\n"  // standard input is empty
      "echo '  \"IOPlatformUUID\" = \"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"'\n");
  MachineIdResult result = ReadIoregPlatformUuid();
  EXPECT_EQ(result.id.value_or(result.error), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
}

TEST_F(FakeIoregTest, ReportsEachFailure) {
  // No script has been written yet, so starting the program itself fails.
  MachineIdResult missing = ReadIoregPlatformUuid();
  EXPECT_FALSE(missing.id.has_value());
  EXPECT_EQ(missing.error, "ioreg 실행 실패: No such file or directory (os error 2)");

  // The output holds a valid identifier, but the exit status decides and the output is not used.
  WriteIoreg("echo '\"IOPlatformUUID\" = \"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"'\nexit 1\n");
  EXPECT_EQ(ReadIoregPlatformUuid().error, "ioreg가 실패했습니다.");

  // The shell kills itself here, so death by signal must give the same error as a non-zero exit.
  WriteIoreg("kill -9 $$\n");
  EXPECT_EQ(ReadIoregPlatformUuid().error, "ioreg가 실패했습니다.");

  WriteIoreg("echo nothing here\n");
  EXPECT_EQ(ReadIoregPlatformUuid().error, "IOPlatformUUID를 찾지 못했습니다.");
}

// The Linux reader over files in a temporary tree: "uuid" stands for the
// firmware's product_uuid, "etc" and "dbus" for the two machine-id files.
struct LinuxCase {
  const char* label;
  std::optional<std::string> uuid, etc, dbus;  // nullopt: the file is missing
  const char* expected;                         // the identifier, or the error
};

class LinuxMachineIdTest : public testing::TestWithParam<LinuxCase> {};

TEST_P(LinuxMachineIdTest, ReadsTheFirstUsableSource) {
  const LinuxCase& c = GetParam();
  scanner::testing_support::TestTree tree;
  // An absent optional leaves the file out altogether, which is a different case from an empty
  // file.
  if (c.uuid) tree.File("uuid", *c.uuid);
  if (c.etc) tree.File("etc", *c.etc);
  if (c.dbus) tree.File("dbus", *c.dbus);
  const MachineIdResult result =
      ReadLinuxMachineId({tree.Path("uuid"), {tree.Path("etc"), tree.Path("dbus")}});
  EXPECT_EQ(result.id.value_or(result.error), c.expected) << c.label;
  // Exactly one of identifier and error may be set.
  EXPECT_EQ(result.id.has_value(), result.error.empty()) << c.label;
}

constexpr const char* kEtc = "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
// The 32 digits are regrouped as 8-4-4-4-12 and upper-cased: 3d1219c7, c4c5, 404a, aa1f,
// 6d2a48adfda4.
constexpr const char* kEtcId = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";
constexpr const char* kDbus = "0123456789abcdef0123456789abcdef\n";
constexpr const char* kDbusId = "01234567-89AB-CDEF-0123-456789ABCDEF";
constexpr const char* kMissing = "machine-id 읽기 실패: No such file or directory (os error 2)";
constexpr const char* kNotFound = "machine-id를 찾지 못했습니다.";

// The firmware value is passed over when it is missing, all zeros, all F or not hex, and then the
// machine-id files are tried in turn. Hyphens in the input do not matter, since 0123-4567-... is
// regrouped to the same form. If a machine-id file was read but held nothing usable, the result is
// kNotFound even though the next file is missing. The last case would be valid after trimming, but
// its 300 leading spaces make the line too long.
INSTANTIATE_TEST_SUITE_P(
    Table, LinuxMachineIdTest,
    testing::Values(
        LinuxCase{"firmware first", "4c4c4544-0042-3510-8051-b7c04f4e4d32\n", kEtc, kDbus,
                  "4C4C4544-0042-3510-8051-B7C04F4E4D32"},
        LinuxCase{"no firmware table", std::nullopt, kEtc, kDbus, kEtcId},
        LinuxCase{"firmware zeros", "00000000-0000-0000-0000-000000000000\n", kEtc, std::nullopt, kEtcId},
        LinuxCase{"firmware placeholder", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n", kEtc, std::nullopt, kEtcId},
        LinuxCase{"firmware text", "Not Settable\n", kEtc, std::nullopt, kEtcId},
        LinuxCase{"etc missing", std::nullopt, std::nullopt, kDbus, kDbusId},
        LinuxCase{"etc not yet set", std::nullopt, "uninitialized\n", kDbus, kDbusId},
        LinuxCase{"etc empty", std::nullopt, "", kDbus, kDbusId},
        LinuxCase{"31 digits", std::nullopt, "0123456789abcdef0123456789abcde\n", kDbus, kDbusId},
        LinuxCase{"33 digits", std::nullopt, "0123456789abcdef0123456789abcdef0\n", kDbus, kDbusId},
        LinuxCase{"upper case, hyphens, white space", std::nullopt, " 0123-4567-89AB-CDEF-0123-4567-89AB-CDEF\t\n",
                  std::nullopt, kDbusId},
        LinuxCase{"nothing there", std::nullopt, std::nullopt, std::nullopt, kMissing},
        LinuxCase{"nothing usable", "Not Present", "uninitialized\n", std::nullopt, kNotFound},
        LinuxCase{"a line too long", std::nullopt, std::string(300, ' ') + kEtc, std::nullopt, kNotFound}));

TEST(LinuxMachineIdTest, ReportsTheErrorOfTheLastSourceTried) {
  scanner::testing_support::TestTree tree;
  // A directory in place of the file fails with a different error than the missing one tried
  // before it, so the message shows which of the two was kept.
  tree.Dir("etc");
  const MachineIdResult result = ReadLinuxMachineId({tree.Path("uuid"), {tree.Path("missing"), tree.Path("etc")}});
  EXPECT_EQ(result.error, "machine-id 읽기 실패: Is a directory (os error 21)");
}

}  // namespace
}  // namespace sorvex::machine_id
