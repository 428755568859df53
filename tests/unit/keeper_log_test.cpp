// The log file: lines as written, rotation before the bound, a folder that
// cannot be made; and the form of a line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "keeper/core/log_file.hpp"
#include "keeper/core/log_line.hpp"

namespace shell::keeper {
namespace {

namespace fs = std::filesystem;

class KeeperLogFile : public testing::Test {
 protected:
  KeeperLogFile() {
    folder_ = fs::temp_directory_path() /
              ("keeper-log-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::remove_all(folder_);
  }
  ~KeeperLogFile() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST_F(KeeperLogFile, MakesItsFolderAndAppendsWholeLinesToWhatWasThere) {
  {
    auto log = LogFile::open(folder_ / "state" / "ru.tivalona.player");
    ASSERT_TRUE(log) << log.error();
    EXPECT_TRUE((*log)->append("first"));
  }
  auto again = LogFile::open(folder_ / "state" / "ru.tivalona.player");
  ASSERT_TRUE(again);
  EXPECT_TRUE((*again)->append("second"));
  // Written through at once, while the file is still open.
  EXPECT_EQ(read((*again)->path()), "first\nsecond\n");
}

TEST_F(KeeperLogFile, RotatesBeforeALineWouldPassTheBoundAndKeepsSoManyFiles) {
  const LogBounds bounds{100, 3};
  auto log = LogFile::open(folder_, bounds);
  ASSERT_TRUE(log);
  const std::string line(29, 'a');  // 30 bytes with its line break
  for (int i = 0; i < 20; ++i) {
    std::string numbered = line;
    numbered[0] = char('A' + i);
    ASSERT_TRUE((*log)->append(numbered));
  }
  std::uintmax_t total = 0;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    ++files;
    EXPECT_LE(entry.file_size(), bounds.file_bytes) << entry.path();
    total += entry.file_size();
  }
  EXPECT_EQ(files, 3);
  EXPECT_LE(total, bounds.file_bytes * bounds.files);
  // Three lines a file: the newest in the current file, the two files
  // before it beside it, the oldest gone.
  const std::string current = read(folder_ / kLogFileName);
  EXPECT_EQ(current.size(), 60u);
  EXPECT_EQ(current.front(), 'S');
  EXPECT_EQ(read(folder_ / "tivalona.log.1").front(), 'P');
  EXPECT_EQ(read(folder_ / "tivalona.log.2").front(), 'M');
  EXPECT_FALSE(fs::exists(folder_ / "tivalona.log.3"));
}

TEST_F(KeeperLogFile, AFolderThatCannotBeMadeIsAnErrorThatSaysWhere) {
  // A file stands where a parent folder would go.
  fs::create_directories(folder_);
  std::ofstream(folder_ / "state") << "not a folder";
  auto log = LogFile::open(folder_ / "state" / "ru.tivalona.player");
  ASSERT_FALSE(log);
  EXPECT_NE(log.error().find("cannot make the log folder"), std::string::npos) << log.error();
  EXPECT_NE(log.error().find("ru.tivalona.player"), std::string::npos) << log.error();
}

TEST(KeeperLogLine, OneLineWithItsTimeAndWriter) {
  using namespace std::chrono;
  const sys_days day = year{2025} / March / 1;
  const auto at = day + 9h + 15min + 2s + 120ms;
  EXPECT_EQ(log_line(at, "keeper", "restart"), "2025-03-01 09:15:02.120Z keeper: restart");
}

TEST(KeeperLogLine, BreaksAndControlsBecomeSpacesAndLongTextIsCutOnACharacter) {
  EXPECT_EQ(cut_line("a\nb\r\tc\x7f", 100), "a b  c ");
  // "ж" is two bytes: a cut inside it backs off to its start.
  const std::string cut = cut_line("жжжжжж", 8);
  EXPECT_EQ(cut, "жж\xE2\x80\xA6");
  EXPECT_LE(cut.size(), 8u);
  EXPECT_EQ(cut_line("short", 5), "short");
}

}  // namespace
}  // namespace shell::keeper
