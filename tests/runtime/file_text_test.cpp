#include "runtime/file_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/exceptions.h"
#include "test_deadline.h"

namespace {

using Status = LineReader::Status;

// A scratch folder for one test, removed at its end.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/tarvel-file-text-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    dir_ = made != nullptr ? made : "/tmp";
  }
  ~ScratchDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // A file of `size` zero bytes that takes no room on the disk.
  std::string Sparse(const std::string& name, std::size_t size) const {
    const std::string path = Write(name, "");
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << std::strerror(errno);
    return path;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The message of what ReadFileText raises, with whether it is FileTooLarge; none when it reads.
struct ReadFailure {
  std::string message;
  bool tooLarge = false;
};
std::optional<ReadFailure> FailureOf(const std::string& path, std::string_view shownName) {
  try {
    ReadFileText(path, shownName);
  } catch (const FileTooLarge& error) {
    return ReadFailure{error.Message(), true};
  } catch (const FileUnreadable& error) {
    return ReadFailure{error.Message(), false};
  }
  return std::nullopt;
}

TEST(ReadFileText, ReadsEveryByteUpToTheLimitAndNoFileBeyondIt) {
  ScratchDir dir;
  const std::string bytes("{\"a\": 1}\0\xff\n", 11);
  EXPECT_EQ(ReadFileText(dir.Write("small.json", bytes), "small.json"), bytes);
  EXPECT_EQ(ReadFileText(dir.Write("empty.json", ""), "empty.json"), "");
  EXPECT_EQ(ReadFileText(dir.Sparse("full.json", kMaxFileTextBytes), "full.json").size(),
            kMaxFileTextBytes);

  const std::string tooLarge =
      "big.json: cannot be read: it is larger than 64 MiB (67108864 bytes), the most that is "
      "read of a table or session file";
  EXPECT_EQ(FileTooLargeMessage("big.json"), tooLarge);
  const std::optional<ReadFailure> over =
      FailureOf(dir.Sparse("over.json", kMaxFileTextBytes + 1), "big.json");
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->tooLarge);
  EXPECT_EQ(over->message, tooLarge);
}

TEST(ReadFileText, AnEndlessDeviceIsRefusedAtTheLimit) {
  test_deadline::Set(std::chrono::seconds(10), "reading /dev/zero up to the limit");
  const std::optional<ReadFailure> zero = FailureOf("/dev/zero", "/dev/zero");
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->tooLarge);
  EXPECT_EQ(zero->message, FileTooLargeMessage("/dev/zero"));
}

TEST(ReadFileText, AFileThatCannotBeOpenedOrReadIsNamedWithWhy) {
  ScratchDir dir;
  const std::pair<std::string, int> cases[] = {{dir.Path("missing.json"), ENOENT},
                                               {dir.Path(""), EISDIR}};
  for (const auto& [path, error] : cases) {
    const std::optional<ReadFailure> failure = FailureOf(path, "shown");
    ASSERT_TRUE(failure) << path;
    EXPECT_FALSE(failure->tooLarge);
    EXPECT_EQ(failure->message, "shown: cannot be read: " + std::string(std::strerror(error)));
  }
}

TEST(Utf16EncodingOf, TellsUtf16ByItsByteOrderMarkOrItsZeroHighBytes) {
  using namespace std::string_literals;
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"\xff\xfe{\0"s, "UTF-16LE"},
      {"\xfe\xff\0{"s, "UTF-16BE"},
      {"{\0\n\0"s, "UTF-16LE"},
      {"\0{\0\n"s, "UTF-16BE"},
      {"0\0"s, "UTF-16LE"},
      {"\0"
       "0"s,
       "UTF-16BE"},
      {"{\n  "s, std::nullopt},
      {"\xef\xbb\xbf{"s, std::nullopt},  // UTF-8's byte order mark
      {"0,0\0"s, std::nullopt},          // a NUL, but not every other byte
      {"\0\0\0{"s, std::nullopt},        // UTF-32, which is not UTF-16
      {"0"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& [head, encoding] : cases) {
    EXPECT_EQ(Utf16EncodingOf(head), encoding) << testing::PrintToString(head);
  }
  EXPECT_EQ(Utf16Advice("UTF-16BE"),
            "the file is UTF-16 text (UTF-16BE), which the program does not read: save it as "
            "UTF-8");
}

// The bytes as a stream; tmpfile for none, which fmemopen may refuse.
std::FILE* StreamOf(std::string& bytes) {
  return bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "r");
}

// What the reader gives until it stops: the lines, and how it stopped.
struct Lines {
  std::vector<std::string> lines;
  Status last;
};
Lines ReadAll(std::FILE* in, std::size_t limit) {
  LineReader reader(in, limit);
  Lines result;
  std::string_view line;
  while ((result.last = reader.Next(line)) == Status::kLine) {
    result.lines.emplace_back(line);
  }
  // Once stopped, it stays stopped.
  EXPECT_EQ(reader.Next(line), result.last);
  return result;
}

TEST(LineReader, GivesTheLinesAsSplitAtLineEndsThroughManyBuffers) {
  // Lines of every length up to the limit, well beyond one buffer in all, against a plain split.
  std::mt19937 random(7);
  constexpr std::size_t kLimit = 300;
  std::string text;
  std::vector<std::string> expected;
  while (text.size() < (std::size_t{3} << 16)) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, kLimit)(random);
    std::string line(length, 'a');
    for (char& c : line) {
      c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      c = c == '\n' ? '\0' : c;
    }
    expected.push_back(line);
    text += line + '\n';
  }
  expected.push_back("last, without its line end\r");
  text += expected.back();
  std::FILE* in = StreamOf(text);
  const Lines got = ReadAll(in, kLimit);
  std::fclose(in);
  EXPECT_EQ(got.last, Status::kEnd);
  EXPECT_EQ(got.lines, expected);
}

TEST(LineReader, ALineBeyondTheLimitIsFoundWithoutReadingItWhole) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // before it stops
    Status last;
  };
  const std::string atLimit(8, 'x');
  const Case cases[] = {
      {atLimit + "\n" + atLimit, {atLimit, atLimit}, Status::kEnd},
      {"a\n" + atLimit + "y\nb\n", {"a"}, Status::kTooLong},
      {"a\n" + atLimit + "y", {"a"}, Status::kTooLong},
      {"\n\n", {"", ""}, Status::kEnd},
      {"", {}, Status::kEnd},
  };
  for (Case c : cases) {
    std::FILE* in = StreamOf(c.text);
    const Lines got = ReadAll(in, atLimit.size());
    std::fclose(in);
    EXPECT_EQ(got.lines, c.lines) << c.text;
    EXPECT_EQ(got.last, c.last) << c.text;
  }
  test_deadline::Set(std::chrono::seconds(5), "a line of /dev/zero");
  std::FILE* zero = std::fopen("/dev/zero", "r");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(ReadAll(zero, 4096).last, Status::kTooLong);
  std::fclose(zero);
}

// A stream that gives its text, then fails as a disk or the memory would, with `error`.
struct FailingSource {
  std::string text;
  int error;
  std::size_t at = 0;
};
ssize_t ReadFailing(void* cookie, char* out, std::size_t size) {
  auto& source = *static_cast<FailingSource*>(cookie);
  if (source.at == source.text.size()) {
    errno = source.error;
    return -1;
  }
  const std::size_t n = std::min(size, source.text.size() - source.at);
  std::memcpy(out, source.text.data() + source.at, n);
  source.at += n;
  return static_cast<ssize_t>(n);
}

TEST(LineReader, AReadThatFailsIsAFailureAndNeverTheEnd) {
  for (const int error : {EIO, ENOMEM}) {
    FailingSource source{"1,2,3,4\n5,6,7,8\nhalf a li", error};
    std::FILE* in = fopencookie(&source, "r", {ReadFailing, nullptr, nullptr, nullptr});
    ASSERT_NE(in, nullptr);
    LineReader reader(in, 64);
    std::string_view line;
    ASSERT_EQ(reader.Next(line), Status::kLine);
    EXPECT_EQ(line, "1,2,3,4");
    ASSERT_EQ(reader.Next(line), Status::kLine);
    EXPECT_EQ(line, "5,6,7,8");
    // The half line that came before the failure is no line.
    EXPECT_EQ(reader.Next(line), Status::kFailed);
    EXPECT_EQ(reader.Error(), error);
    EXPECT_EQ(reader.Next(line), Status::kFailed);
    EXPECT_EQ(reader.Head(), "1,2,");
    std::fclose(in);
  }
}

}  // namespace
