// The automatic choice of the update file in the working directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "GuiTest.h"
#include "support/ScratchDir.h"
#include "ui/MyFrame.h"
#include "ui/UpdateFile.h"

namespace {

// What PickUpdateFile returns and writes to its output for one directory listing.
struct Picked {
  std::string file;
  std::string printed;
};

Picked Pick(const std::vector<std::string>& names) {
  FILE* out = std::tmpfile();
  Picked picked;
  picked.file = PickUpdateFile(names, out);
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) picked.printed += static_cast<char>(c);
  std::fclose(out);
  return picked;
}

class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : saved_(wxGetCwd()) {
    wxSetWorkingDirectory(path);
  }
  ~InDirectory() { wxSetWorkingDirectory(saved_); }

 private:
  wxString saved_;
};

}  // namespace

TEST(UpdateFileChoice, ListingsInDirectoryOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string file;
    const char* printed;
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"readme.txt"}, "", ""},
      {{"x.BIN"}, Here("x.BIN"), ""},
      {{"x.bin"}, Here("x.bin"), ""},  // letter case does not matter on any platform
      {{"x.Bin", "notes.txt"}, Here("x.Bin"), ""},
      {{"a.bin", "b.bin"}, Here("a.bin"), ""},  // both searches agree on the first
      {{"firmbin"}, Here("firmbin"), "found files: 1\n"},
      {{"firmbin", "x.BIN"}, "", "found files: 3\n"},
      {{"x.BIN", "firmbin"}, Here("x.BIN"), ""},
      {{"firmbin", "otherbin"}, "", "found files: 2\n"},
      {{"x.bin.txt", "x"}, "", ""},
  };
  for (const Case& c : cases) {
    const Picked picked = Pick(c.names);
    EXPECT_EQ(picked.file, c.file)
        << c.names.size() << " names, first " << (c.names.empty() ? "" : c.names[0]);
    EXPECT_EQ(picked.printed, c.printed);
  }
}

TEST(UpdateFileChoice, FindsTheOneFileInTheWorkingDirectory) {
  ScratchDir dir;
  dir.Write("KTV60.BIN", {1, 2, 3});
  dir.Write("notes.txt", {4});
  InDirectory in(dir.Path());
  MyFrame* frame = new MyFrame("t", wxPoint(0, 0), wxSize(300, 120));
  EXPECT_EQ(frame->FindUpdateFile(), Here("KTV60.BIN"));
  frame->Destroy();
  Pump(2);
}

TEST(UpdateFileChoice, LowerCaseExtensionIsFoundToo) {
  ScratchDir dir;
  dir.Write("update.bin", {1});
  InDirectory in(dir.Path());
  EXPECT_EQ(PickUpdateFile(ListDirectoryFiles("."), stdout), Here("update.bin"));
}

TEST(UpdateFileChoice, DirectoriesDoNotCount) {
  ScratchDir dir;
  ASSERT_TRUE(wxMkdir(dir.Path() + "/folder.BIN"));
  InDirectory in(dir.Path());
  EXPECT_EQ(PickUpdateFile(ListDirectoryFiles("."), stdout), "");
}

TEST(UpdateFileChoice, TwoUnrelatedFilesAskTheUser) {
  // firmbin and x.BIN: whichever the directory lists first, the result is x.BIN or empty,
  // never firmbin.
  ScratchDir dir;
  dir.Write("firmbin", {1});
  dir.Write("x.BIN", {1});
  InDirectory in(dir.Path());
  const std::string picked = PickUpdateFile(ListDirectoryFiles("."), stdout);
  EXPECT_TRUE(picked == "" || picked == Here("x.BIN")) << picked;
}

TEST(UpdateFileChoice, LabelIsThePartAfterTheLastSeparator) {
  EXPECT_EQ(FileNameLabel(Here("x.BIN")), "x.BIN");
  EXPECT_EQ(FileNameLabel("name.BIN"), "name.BIN");
#ifdef _WIN32
  EXPECT_EQ(FileNameLabel("C:\\a\\b\\c.bin"), "c.bin");
  EXPECT_EQ(FileNameLabel("a/b.BIN"), "a/b.BIN");  // a slash is no separator here
#else
  EXPECT_EQ(FileNameLabel("/a/b/c.bin"), "c.bin");
  EXPECT_EQ(FileNameLabel("a\\b.BIN"), "a\\b.BIN");  // a backslash is no separator here
#endif
}
