#include "runtime/file_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/exceptions.h"

namespace {

std::string CannotRead(std::string_view shownName, const std::string& why) {
  return std::string(shownName) + ": cannot be read: " + why;
}

// The errno of a failed read, EIO when the C library set none.
int ReadErrno() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

std::string FileTooLargeMessage(std::string_view shownName) {
  return CannotRead(shownName, "it is larger than " + std::to_string(kMaxFileTextBytes >> 20) +
                                   " MiB (" + std::to_string(kMaxFileTextBytes) +
                                   " bytes), the most that is read of a table or session file");
}

std::string ReadFileText(const std::string& path, std::string_view shownName) {
  const auto close = [](std::FILE* f) { std::fclose(f); };
  errno = 0;
  const std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(path.c_str(), "rb"), close);
  if (!file) {
    throw FileUnreadable(CannotRead(shownName, std::strerror(ReadErrno())));
  }
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    // One byte beyond the limit tells a file of exactly the limit from a larger one.
    const std::size_t room = kMaxFileTextBytes + 1 - text.size();
    const std::size_t want = std::min(sizeof chunk, room);
    errno = 0;
    const std::size_t got = std::fread(chunk, 1, want, file.get());
    text.append(chunk, got);
    if (text.size() > kMaxFileTextBytes) {
      throw FileTooLarge(FileTooLargeMessage(shownName));
    }
    if (got < want) {
      if (std::feof(file.get()) && !std::ferror(file.get())) {
        return text;
      }
      throw FileUnreadable(CannotRead(shownName, std::strerror(ReadErrno())));
    }
  }
}

std::optional<std::string_view> Utf16EncodingOf(std::string_view head) {
  const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() < 2) {
    return std::nullopt;
  }
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    return "UTF-16LE";
  }
  if (byte(0) == 0xFE && byte(1) == 0xFF) {
    return "UTF-16BE";
  }
  // Text below U+0100 in UTF-16 has a zero byte in every pair; JSON and states never hold one.
  const bool secondPair = head.size() >= 4;
  if (byte(0) != 0 && byte(1) == 0 && (!secondPair || (byte(2) != 0 && byte(3) == 0))) {
    return "UTF-16LE";
  }
  if (byte(0) == 0 && byte(1) != 0 && (!secondPair || (byte(2) == 0 && byte(3) != 0))) {
    return "UTF-16BE";
  }
  return std::nullopt;
}

std::string Utf16Advice(std::string_view encoding) {
  return "the file is UTF-16 text (" + std::string(encoding) +
         "), which the program does not read: save it as UTF-8";
}

LineReader::LineReader(std::FILE* in, std::size_t maxLineBytes)
    : in_(in),
      maxLine_(maxLineBytes),
      // Room for a whole line of the limit and the byte after it, and for many short lines.
      capacity_(std::max<std::size_t>(maxLineBytes + 1, std::size_t{1} << 16)),
      buffer_(std::make_unique<char[]>(capacity_)) {}

LineReader::Status LineReader::Next(std::string_view& line) {
  for (;;) {
    if (tooLong_) {
      return Status::kTooLong;
    }
    const char* begin = buffer_.get() + begin_;
    const std::size_t unread = end_ - begin_;
    const void* newline = std::memchr(begin, '\n', unread);
    const std::size_t length =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin)
                           : unread;
    if (length > maxLine_) {
      tooLong_ = true;
      return Status::kTooLong;
    }
    // Whole lines read before a failure still count; a part of one does not.
    if (newline != nullptr || (ended_ && unread > 0)) {
      line = std::string_view(begin, length);
      begin_ += newline != nullptr ? length + 1 : length;
      return Status::kLine;
    }
    if (failed_) {
      return Status::kFailed;
    }
    if (ended_) {
      return Status::kEnd;
    }
    Fill();
  }
}

void LineReader::Fill() {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const std::size_t want = capacity_ - end_;
  errno = 0;
  const std::size_t got = std::fread(buffer_.get() + end_, 1, want, in_);
  for (std::size_t i = 0; i < got && headSize_ < sizeof head_; ++i) {
    head_[headSize_++] = buffer_[end_ + i];
  }
  end_ += got;
  if (got < want) {
    if (std::feof(in_) && !std::ferror(in_)) {
      ended_ = true;
    } else {
      // An error, or a short read that the stream does not call its end (glibc's getline, out
      // of memory, says neither): either way the rest of the stream is unknown.
      failed_ = true;
      error_ = ReadErrno();
    }
  }
}
