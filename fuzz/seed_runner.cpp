// A main for a fuzz target without the fuzzing engine: calls its LLVMFuzzerTestOneInput once on
// every file named, and on every file of every folder named, in the order of their names, so that
// the normal build and its tests run each target over its kept seeds. A finding traps or
// aborts, which fails the run; so does a path that is not there or a folder without seeds, which
// would otherwise pass while testing nothing.
//   seed_runner PATH...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Run(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // In a block of exactly its size, as libFuzzer gives it, so that a sanitized build catches a
  // read past the end.
  const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), input.get());
  LLVMFuzzerTestOneInput(input.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH...\n", argv[0]);
    return 2;
  }
  std::size_t ran = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> seeds;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file()) {
          seeds.push_back(entry.path());
        }
      }
      if (error || seeds.empty()) {
        std::fprintf(stderr, "%s: no seeds\n", path.c_str());
        return 1;
      }
      std::sort(seeds.begin(), seeds.end());
      for (const fs::path& seed : seeds) {
        if (!Run(seed)) {
          return 1;
        }
        ++ran;
      }
    } else if (fs::is_regular_file(path, error)) {
      if (!Run(path)) {
        return 1;
      }
      ++ran;
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", path.c_str());
      return 1;
    }
  }
  std::printf("ran %zu inputs\n", ran);
  return 0;
}
