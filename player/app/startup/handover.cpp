/*
 * Passes a file name from a second start to the running instance through a fixed-size named shared
 * memory block. handoverText trims the command line to fit, SharedPathMemory maps the block,
 * clears it and writes or reads it, and handOverToRunningInstance writes the text before sending
 * the open-pending-file message.
 */
#include "app/startup/handover.h"

#include <algorithm>
#include <cstring>

#include "plat/debug.h"
#include "plat/window.h"

namespace tunora {

plat::String16 handoverText(plat::StringView16 commandLine) {
  // A quoted line is copied again from its second character, so the quote
  // does not take one of the 259 places.
  const bool quoted = !commandLine.empty() && commandLine.front() == u'"';
  // The count of 259 leaves room for a zero; e.g. "\"a b.ts\"" is taken from index 1, giving "a
  // b.ts\"".
  plat::String16 text(commandLine.substr(quoted ? 1 : 0, kShareMemoryChars - 1));
  // A closing quote is dropped only if it survived the cut, so a line longer than 259 characters
  // keeps none.
  if (quoted && !text.empty() && text.back() == u'"') text.pop_back();
  return text;
}

std::unique_ptr<SharedPathMemory> SharedPathMemory::open(int* error) {
  plat::Status status = plat::S_OK;
  auto memory = plat::SharedMemory::open(kShareMemoryName, kShareMemoryBytes, &status);
  *error = status;
  if (!memory) return nullptr;
  return std::unique_ptr<SharedPathMemory>(new SharedPathMemory(std::move(memory)));
}

void SharedPathMemory::write(plat::StringView16 text) {
  // Zeroing first leaves a terminator after shorter text, which read depends on.
  std::memset(memory_->data(), 0, kShareMemoryBytes);
  const size_t n = std::min(text.size(), kShareMemoryChars - 1);
  std::memcpy(memory_->data(), text.data(), n * sizeof(char16_t));
}

plat::String16 SharedPathMemory::read() const {
  const auto* chars = static_cast<const char16_t*>(memory_->data());
  return plat::String16(chars, plat::boundedLength(chars, kShareMemoryChars - 1));
}

bool handOverToRunningInstance(plat::StringView16 commandLine) {
  const plat::Window running = plat::findWindow(kMainWindowClass, kMainWindowTitle);
  if (!running || commandLine.empty()) return false;
  int error = 0;
  auto memory = SharedPathMemory::open(&error);
  if (!memory) {
    plat::debugPrintf("Could not map view of file (%s).\n", plat::statusName(error));
    return false;
  }
  memory->write(handoverText(commandLine));
  plat::sendMessage(running, kMsgOpenPendingFile, 0, 0);
  return true;
}

}  // namespace tunora
