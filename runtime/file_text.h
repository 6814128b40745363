#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The bytes of the user's files, read within bounds: a file named by mistake (a device, a disk
// image, an endless pipe) fails at once with a message, instead of filling the memory.

// The most that is read of a table or session file: 64 MiB, far above any table a person draws
// (a table of 10^5 walls takes about 13 MB).
inline constexpr std::size_t kMaxFileTextBytes = std::size_t{64} << 20;

// The message of a file that holds more than kMaxFileTextBytes: "t.json: cannot be read: it is
// larger than 64 MiB (67108864 bytes), the most that is read of a table or session file".
std::string FileTooLargeMessage(std::string_view shownName);

// The whole of the file at `path`, up to kMaxFileTextBytes. Throws FileUnreadable, its message
// "NAME: cannot be read: why", `shownName` naming the file, when the file cannot be opened or
// read, and FileTooLarge when it holds more.
std::string ReadFileText(const std::string& path, std::string_view shownName);

// Whether a text's first bytes are those of UTF-16, which no file of the program is: a byte
// order mark, or characters below U+0100 whose high bytes are zero. Gives "UTF-16LE" or
// "UTF-16BE".
std::optional<std::string_view> Utf16EncodingOf(std::string_view head);

// What to say of a file in UTF-16: "the file is UTF-16 (UTF-16LE) text; save it as UTF-8".
std::string Utf16Advice(std::string_view encoding);

// A stream's lines, each at most a given number of bytes, its end '\n' not counted. A longer line
// is found once that many bytes have come without a line end, whatever its length; nothing of
// the stream is ever held beyond one buffer. The end of the stream is only ever taken for the
// end when the stream says so (feof): a read that stops short otherwise is a failure.
class LineReader {
 public:
  enum class Status {
    kLine,     // `line` holds the next line, without its '\n'
    kEnd,      // the stream ended; a last line without '\n' came before
    kTooLong,  // the next line is longer than the limit
    kFailed,   // the stream could not be read; Error() says why
  };

  LineReader(std::FILE* in, std::size_t maxLineBytes);

  // The next line, valid until the next call. After kTooLong or kFailed, nothing more is read.
  Status Next(std::string_view& line);

  // The errno of a failure, EIO when the stream set none.
  int Error() const { return error_; }

  // Up to the first 4 bytes of the stream, for a look at its encoding once a line fails.
  std::string_view Head() const { return {head_, headSize_}; }

 private:
  // Reads more after the unread bytes, or marks the end or the failure.
  void Fill();

  std::FILE* in_;
  const std::size_t maxLine_;
  const std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool tooLong_ = false;  // kept: every later call says the same, and nothing more is read
  int error_ = 0;
  char head_[4] = {};
  std::size_t headSize_ = 0;
};
