// Decoded skin pictures kept on disk between runs, so a start reads pixels
// instead of inflating PNG files again (decoding was a third of the start's
// CPU time). One file per picture in a folder of the user's data: a header
// naming the picture file with its size and modification time, then the
// pixels as the platform keeps them. A picture file that changed (size or
// time), a header that does not match, a length that is not exactly the
// header plus the pixels, or dimensions out of bounds: the entry is ignored
// and the picture decoded (and stored) afresh. Entries are written through an
// atomic replace without a sync: a cache lost in a crash costs one decode.
// The folder is bounded (kMaxDecodedImageBytes); past it nothing more is
// stored. Nothing here is required: every failure falls back to decoding.
// Entries are written by the store's own thread (started with the first
// entry, joined when the store goes, after the entries asked for), so the
// start that decodes does not also wait for two hundred file creations.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "plat/gfx/image.h"

namespace tunora::skin {

inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t{48} << 20;

// What identifies a picture file's contents: its size and modification time.
struct PictureStamp {
  uint64_t size = 0;
  int64_t modifiedNs = 0;
};
std::optional<PictureStamp> pictureStamp(const std::filesystem::path& picture);

class DecodedImageStore {
 public:
  // An empty folder turns the store off.
  explicit DecodedImageStore(std::filesystem::path folder = {});
  ~DecodedImageStore();
  DecodedImageStore(const DecodedImageStore&) = delete;
  DecodedImageStore& operator=(const DecodedImageStore&) = delete;

  // The stored pixels of the picture, when they were made from this very file.
  std::optional<plat::Image> load(const std::filesystem::path& picture, const PictureStamp& stamp) const;
  // Keeps the decoded pixels of the picture (within the folder's bound); the
  // entry is written soon after, on the store's thread.
  void store(const std::filesystem::path& picture, const PictureStamp& stamp, plat::ImagePtr image);
  // Returns once every entry asked for so far is written (or refused).
  void flush();

  const std::filesystem::path& folder() const { return folder_; }
  // The entry file of a picture (for tests).
  std::filesystem::path entryPath(const std::filesystem::path& picture) const;

 private:
  struct Pending {
    std::filesystem::path picture;
    PictureStamp stamp;
    plat::ImagePtr image;
  };
  void writerLoop();
  void write(const Pending& entry);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Pending> pending_;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread writer_;
  std::optional<uint64_t> bytesInFolder_;  // counted by the writer on its first entry
};

}  // namespace tunora::skin
