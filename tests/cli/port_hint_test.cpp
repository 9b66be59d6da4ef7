/*
 * Tests the advice shown when a serial device may not be opened, and the system's text for an
 * error number. The fixture makes an ordinary file to stand for the device and works out its
 * group's name independently, so the expected hint fits whatever machine runs the test.
 */
#include "cli/PortHint.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/Language.h"

namespace {

class PortHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vx3hint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    device_ = dir_ + "/ttyFAKE0";
    std::ofstream(device_) << "";
    // As root the node gets a group of its own, as serial devices have; else the user's.
    group_ = getgid();
    if (geteuid() == 0) {
      if (const struct group* g = getgrnam("dialout")) group_ = g->gr_gid;
      ASSERT_EQ(chown(device_.c_str(), 0, group_), 0);
    }
    // A group without an entry in the group database is named by its number, so the expected hint
    // then contains the digits.
    const struct group* g = getgrgid(group_);
    groupName_ = g ? g->gr_name : std::to_string(group_);
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
    languageIndex = saved_;
  }
  std::string dir_, device_, groupName_;
  gid_t group_ = 0;
  int saved_ = languageIndex;
};

TEST_F(PortHintTest, PermissionDeniedNamesTheOwningGroup) {
  languageIndex = 1;
  // The error number is passed in, so no open has to fail: the file's group is all the hint needs
  // from the file system.
  const std::string hint = PermissionHint(device_, EACCES);
  EXPECT_EQ(hint, "Only members of the group '" + groupName_ + "' may open " + device_ +
                      ": add your user to it (sudo usermod -aG " + groupName_ +
                      " $USER) and log in again.");
  languageIndex = 2;
  EXPECT_NE(PermissionHint(device_, EACCES).find("Nur Mitglieder der Gruppe '" + groupName_),
            std::string::npos);
}

TEST_F(PortHintTest, NoHintForOtherReasons) {
  // The device exists in both cases, so it is the error number alone that suppresses the hint.
  EXPECT_EQ(PermissionHint(device_, EBUSY), "");
  EXPECT_EQ(PermissionHint(device_, ENOENT), "");
  EXPECT_EQ(PermissionHint(dir_ + "/absent", EACCES), "") << "no device to name a group of";
}

TEST(SystemErrorText, TheSystemsOwnWords) {
  EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
  EXPECT_EQ(SystemErrorText(EBUSY), "Device or resource busy");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
