// Named shared memory between this user's processes (the device's named
// file mappings). The mapping named N is the file N in the user's private
// meeting folder (the one the window peers and the named events use: a
// directory of this user's, closed to others), sized to the requested length and mapped
// for reading and writing; every process that opens the same name sees the
// same bytes. A new mapping reads as zeros.
//
// The file is opened without following links and must be a regular file of
// this user's: a link or another user's file planted under the name is
// refused rather than written through.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

#include "plat/status.h"

namespace plat {

class SharedMemory {
 public:
  // Opens (creating when missing) the mapping of `bytes` bytes. Null on
  // failure, with the reason in *status: E_INVALIDARG for an empty name, one
  // with a '/' or a dot name, or zero bytes; E_ACCESS_DENIED for a file that
  // is not this user's regular file; E_PATH_NOT_FOUND without a trusted
  // folder; otherwise the system's error.
  static std::unique_ptr<SharedMemory> open(std::string_view name, size_t bytes, Status* status);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* data() { return view_; }
  const void* data() const { return view_; }
  size_t size() const { return bytes_; }

 private:
  SharedMemory(int fd, void* view, size_t bytes) : fd_(fd), view_(view), bytes_(bytes) {}
  int fd_;
  void* view_;
  size_t bytes_;
};

}  // namespace plat
