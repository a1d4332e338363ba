// The backing of shared named events: one small file per name in the
// "events" folder of the meeting directory, mapped into every process that
// opens the name. The flag and a change counter are atomics in that mapping;
// waiters of every process sleep on the counter with a futex.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "plat/sync.h"

namespace plat {

struct SharedEventState {
  uint32_t magic;
  uint32_t layout;                 // size of this record, to refuse a file of another build
  std::atomic<uint32_t> manualReset;
  std::atomic<uint32_t> set;       // 1 while signalled
  std::atomic<uint32_t> changes;   // bumped by every set (futex word)
  uint32_t nameLength;
  char name[256];                  // the full name, to tell apart two names with one file
};

class SharedEventFile {
 public:
  // Opens or creates the shared event of that name (reset mode and initial
  // state only count when creating). nullptr when the meeting directory or
  // the file cannot be used, or the name is empty or longer than 255 bytes.
  static std::unique_ptr<SharedEventFile> open(std::string_view name, Event::Reset reset, bool initiallySet,
                                               bool* alreadyExisted);
  ~SharedEventFile();  // removes the file when no other process holds it
  SharedEventFile(const SharedEventFile&) = delete;
  SharedEventFile& operator=(const SharedEventFile&) = delete;

  SharedEventState* state() const { return state_; }

 private:
  SharedEventFile(int fd, SharedEventState* state, std::filesystem::path path, std::filesystem::path lockPath);
  int fd_;
  SharedEventState* state_;
  std::filesystem::path path_;
  std::filesystem::path lockPath_;
};

// Bumps the change counter and wakes the sleepers of every process (after
// the flag was changed).
void announceSharedChange(SharedEventState* state);
// Sleeps until the change counter differs from seen (spurious returns are allowed).
void waitForSharedChange(SharedEventState* state, uint32_t seen);

// The file name used for an event name: safe characters kept, others escaped,
// long names shortened with a hash (the full name is checked inside).
std::string sharedEventFileName(std::string_view name);

}  // namespace plat
