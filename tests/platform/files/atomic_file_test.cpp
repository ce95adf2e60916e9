/*
 * Runs CanReplaceFile and ReplaceFile on real paths inside a scratch folder, then looks at both
 * the reported result and what is on disk. Counting the folder's entries is how the tests notice
 * leftover files, so each test starts from an emptied folder.
 */
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lv {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as an empty string, so an empty result alone does not
// prove that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Scratch {
  // The process id keeps test programs running at once apart. Tests within one process share the
  // name, hence the removal before creation.
  Scratch() : dir(fs::path(::testing::TempDir()) / ("lumivanta-atomic-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Counts direct children only; the contents of subfolders are not seen.
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
  fs::path dir;
};

TEST(AtomicFile, ReplacesWholeAndLeavesNothingBeside) {
  Scratch scratch;
  const fs::path path = scratch.dir / "dump.txt";
  EXPECT_TRUE(CanReplaceFile(path.string(), nullptr));
  EXPECT_EQ(scratch.Entries(), 0u);
  std::string error;
  ASSERT_TRUE(ReplaceFile(path.string(), "first\n", &error)) << error;
  EXPECT_EQ(ReadFile(path), "first\n");
  // Going from long to empty and back to long shows that no old content survives a replacement.
  ASSERT_TRUE(ReplaceFile(path.string(), "", &error)) << error;
  EXPECT_EQ(ReadFile(path), "");
  ASSERT_TRUE(ReplaceFile(path.string(), std::string(100000, 'x'), &error)) << error;
  EXPECT_EQ(ReadFile(path).size(), 100000u);
  EXPECT_EQ(scratch.Entries(), 1u);
}

// Paths that cannot be written (tests may run as root, so none relies on
// permissions): both calls fail with a reason and change nothing.
TEST(AtomicFile, PathsThatCannotBeWritten) {
  Scratch scratch;
  const fs::path file = scratch.dir / "a-file";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // calls below.
  std::ofstream(file) << "kept";
  fs::create_directories(scratch.dir / "a-folder");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"under a regular file", (file / "dump.txt").string()},
      {"inside a missing folder", (scratch.dir / "missing" / "dump.txt").string()},
      {"a folder", (scratch.dir / "a-folder").string()},
      {"a folder with a slash", (scratch.dir / "a-folder").string() + "/"},
      {"dot dot", (scratch.dir / "..").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(CanReplaceFile(c.path, &error));
    EXPECT_FALSE(error.empty());
    // Without this, the reason left by CanReplaceFile would satisfy the check on ReplaceFile.
    error.clear();
    EXPECT_FALSE(ReplaceFile(c.path, "new", &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(ReadFile(file), "kept");
  EXPECT_EQ(scratch.Entries(), 2u);
  // Entries cannot see a file left inside the folder, so it is checked separately.
  EXPECT_TRUE(fs::is_empty(scratch.dir / "a-folder"));
}

}  // namespace
}  // namespace lv
