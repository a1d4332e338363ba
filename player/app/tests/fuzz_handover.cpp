// The hand-over record on arbitrary bytes: whatever another process left in
// the 520-byte shared memory, the running player reads a text of at most 259
// characters without a NUL in it; and the text a second start writes from any
// command line is at most 259 characters and reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool folder = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("tunora-fuzz-handover-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TUNORA_WINDOW_PEER_DIR", dir.c_str(), 1);
    return true;
  }();
  (void)folder;
  int error = 0;
  auto memory = tunora::SharedPathMemory::open(&error);
  if (!memory) std::abort();
  plat::Status status = plat::S_OK;
  auto raw = plat::SharedMemory::open(tunora::kShareMemoryName, tunora::kShareMemoryBytes, &status);
  if (!raw) std::abort();
  std::memset(raw->data(), 0, raw->size());
  std::memcpy(raw->data(), data, size < raw->size() ? size : raw->size());
  const plat::String16 left = memory->read();
  if (left.size() > tunora::kShareMemoryChars - 1 || left.find(u'\0') != plat::String16::npos) std::abort();

  plat::String16 line(size / 2, u'\0');
  std::memcpy(line.data(), data, line.size() * sizeof(char16_t));
  const plat::String16 text = tunora::handoverText(line);
  if (text.size() > tunora::kShareMemoryChars - 1) std::abort();
  memory->write(text);
  const plat::String16 back = memory->read();
  // A NUL inside the text ends it: what is read is the text up to there.
  if (back != text.substr(0, text.find(u'\0'))) std::abort();
  return 0;
}
