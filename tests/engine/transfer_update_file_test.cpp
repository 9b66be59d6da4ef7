/*
 * Checks how UpdateFile opens, measures and cuts a file into 128-byte blocks. The block tests
 * write a generated byte pattern to a scratch directory, open it and read it block by block, then
 * compare the joined blocks with the pattern padded with 0xFF. The limit tests stretch an empty
 * file to sizes around the largest one accepted and look just at Measure. The remaining tests
 * cover opening and reading when the path is missing, write-protected or a directory.
 */
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchDir.h"
#include "transfer/UpdateFile.h"

namespace {

// The blocks the file yields, each 128 bytes, and the file-byte count of each.
struct Blocks {
  std::vector<std::vector<uint8_t>> data;
  std::vector<int> counts;
};

// Stops at the first return of 0 or less, so an error and the end of the file look alike here. The
// guard of 100 reads keeps a ReadBlock that never ends from hanging the test; the longest file
// read here needs 8.
Blocks ReadAll(UpdateFile& file) {
  Blocks blocks;
  uint8_t block[kBlockSize];
  for (int guard = 0; guard < 100; ++guard) {
    const int n = file.ReadBlock(block);
    if (n <= 0) break;
    blocks.data.emplace_back(block, block + kBlockSize);
    blocks.counts.push_back(n);
  }
  return blocks;
}

struct SizeCase {
  size_t length;
  std::vector<int> counts;
};

class UpdateFileBlocks : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UpdateFileBlocks, CutsTheFileIntoPaddedBlocks) {
  ScratchDir dir;
  const std::vector<uint8_t> bytes = PatternBytes(GetParam().length);
  UpdateFile file;
  ASSERT_TRUE(file.Open(dir.Write("fw.BIN", bytes)));
  int length = -1;
  ASSERT_EQ(file.Measure(&length), 0);
  EXPECT_EQ(length, static_cast<int>(bytes.size()));

  // Reading after Measure also shows that measuring leaves the position at the start; otherwise
  // the joined blocks would miss bytes.
  const Blocks blocks = ReadAll(file);
  EXPECT_EQ(blocks.counts, GetParam().counts);
  std::vector<uint8_t> expected = bytes;
  // For 200 bytes two blocks come back, so the expectation grows to 256 with 56 bytes of 0xFF; for
  // an empty file it stays empty.
  expected.resize(blocks.data.size() * kBlockSize, 0xFF);
  std::vector<uint8_t> joined;
  for (const auto& block : blocks.data) joined.insert(joined.end(), block.begin(), block.end());
  EXPECT_EQ(joined, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, UpdateFileBlocks,
                         ::testing::Values(SizeCase{0, {}}, SizeCase{1, {1}},
                                           SizeCase{200, {128, 72}}, SizeCase{256, {128, 128}},
                                           SizeCase{1000,
                                                    {128, 128, 128, 128, 128, 128, 128, 104}}));

TEST(UpdateFile, LastBlockOfAThousandBytesEndsIn24BytesOfFF) {
  ScratchDir dir;
  const std::vector<uint8_t> bytes = PatternBytes(1000);
  UpdateFile file;
  ASSERT_TRUE(file.Open(dir.Write("fw.BIN", bytes)));
  const Blocks blocks = ReadAll(file);
  ASSERT_EQ(blocks.data.size(), 8u);
  const std::vector<uint8_t>& last = blocks.data[7];
  // Seven full blocks cover 7 * 128 = 896 bytes, which leaves 104 for the last one.
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 104, bytes.begin() + 896));
  EXPECT_EQ(std::vector<uint8_t>(last.begin() + 104, last.end()), std::vector<uint8_t>(24, 0xFF));
}

TEST(UpdateFile, AMissingFileDoesNotOpen) {
  ScratchDir dir;
  UpdateFile file;
  EXPECT_FALSE(file.Open(dir.Path() + "/absent.BIN"));
  int length = 7;
  EXPECT_EQ(file.Measure(&length), -1);
}

TEST(UpdateFile, AWriteProtectedFileOpens) {
#ifndef _WIN32
  if (geteuid() == 0) GTEST_SKIP() << "write protection does not hold for root";
#endif
  ScratchDir dir;
  const std::string path = dir.Write("fw.BIN", PatternBytes(10));
  // Replaces the whole permission set, so an Open that also asked for write access would fail.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  UpdateFile file;
  EXPECT_TRUE(file.Open(path));
  uint8_t block[kBlockSize];
  EXPECT_EQ(file.ReadBlock(block), 10);
}

// Sparse files: the length is what counts, not the bytes on disk.
std::string FileOfLength(const ScratchDir& dir, long long length) {
  const std::string path = dir.Write("big.BIN", {});
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
  return path;
}

struct LimitCase {
  long long length;
  int measured;  // Measure's return
};

class UpdateFileLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UpdateFileLimit, RefusesMoreBlocksThanTheBlockNumberCounts) {
  ScratchDir dir;
  UpdateFile file;
  ASSERT_TRUE(file.Open(FileOfLength(dir, GetParam().length)));
  int length = -1;
  EXPECT_EQ(file.Measure(&length), GetParam().measured);
  if (GetParam().measured == 0) {
    EXPECT_EQ(length, GetParam().length);
  }
}

// 65536 * 128 = 8388608 is the last length that fits a 16-bit block number. 0x80000000 no longer
// fits a 32-bit int, and 0x100000080 cut to 32 bits would pass for a file of 128 bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, UpdateFileLimit,
                         ::testing::Values(LimitCase{8388608, 0},  // 65536 blocks
                                           LimitCase{8388609, -1}, LimitCase{0x80000000LL, -1},
                                           LimitCase{0x100000080LL, -1}));

#ifndef _WIN32
TEST(UpdateFile, AReadErrorIsNotTheEndOfTheFile) {
  // A directory opens for reading on Linux, but reading it fails.
  ScratchDir dir;
  UpdateFile file;
  if (!file.Open(dir.Path())) GTEST_SKIP() << "the system refuses to open a directory";
  uint8_t block[kBlockSize];
  // ReadAll stops on -1 and 0 alike, so the difference is checked on ReadBlock directly.
  EXPECT_EQ(file.ReadBlock(block), -1);
}
#endif

}  // namespace
