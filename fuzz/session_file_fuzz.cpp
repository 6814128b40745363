// Session files from arbitrary text. Reading must give a session or throw SessionFileError with
// lines that each name the file, one thing wrong a line, never anything else. A session read
// must write without error (it holds nothing a file cannot), read back as the same session by
// the reader's own equality (every real to the bit), and write again to the very same text; its
// text is a "tarvel-session" to FileFormatOf. Anything else traps.
//
// Input: the whole of it is the file's text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/files/session_file.h"

namespace {

void CheckLines(const SessionFileError& e, const std::string& file, const std::string& text) {
  if (e.Lines().empty())
    fuzz::Fail("refused with no lines", text, "%s", "");
  for (const std::string& line : e.Lines()) {
    if (line.rfind(file + ": ", 0) != 0 || line.find('\n') != std::string::npos)
      fuzz::Fail("a line that does not name the file", text, "%s", fuzz::Quoted(line).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Session session;
  try {
    session = ReadSessionFile("fuzz.tarvel", text);
  } catch (const SessionFileError& e) {
    CheckLines(e, "fuzz.tarvel", text);
    return 0;
  } catch (const std::exception& e) {
    fuzz::Fail("another exception", text, "%s", e.what());
  }

  std::string written;
  try {
    written = WriteSessionFile(session);
  } catch (const SessionFileError& e) {
    fuzz::Fail("a session read is not written", text, "%s", fuzz::Quoted(e.Message()).c_str());
  }
  Session back;
  try {
    back = ReadSessionFile("again.tarvel", written);
  } catch (const SessionFileError& e) {
    fuzz::Fail("a written session is not read", written, "%s", fuzz::Quoted(e.Message()).c_str());
  }
  if (!(back == session))
    fuzz::Fail("read back as another session", text, "written as %s",
               fuzz::Quoted(written).c_str());
  const std::string again = WriteSessionFile(back);
  if (again != written)
    fuzz::Fail("written anew differently", text, "first %s, then %s", fuzz::Quoted(written).c_str(),
               fuzz::Quoted(again).c_str());
  if (FileFormatOf(text) != std::optional<std::string>(kSessionFileFormat) ||
      FileFormatOf(written) != std::optional<std::string>(kSessionFileFormat))
    fuzz::Fail("a session whose format is not a session's", text, "%s", "");
  return 0;
}
