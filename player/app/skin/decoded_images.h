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
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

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

  // The stored pixels of the picture, when they were made from this very file.
  std::optional<plat::Image> load(const std::filesystem::path& picture, const PictureStamp& stamp) const;
  // Keeps the decoded pixels of the picture (within the folder's bound).
  void store(const std::filesystem::path& picture, const PictureStamp& stamp, const plat::Image& image);

  const std::filesystem::path& folder() const { return folder_; }
  // The entry file of a picture (for tests).
  std::filesystem::path entryPath(const std::filesystem::path& picture) const;

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::optional<uint64_t> bytesInFolder_;  // counted on the first store
};

}  // namespace tunora::skin
