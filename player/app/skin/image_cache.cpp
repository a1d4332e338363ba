/*
 * Serves skin images by path from a bucketed in-memory table, falling back to the decoded-picture
 * store and then to decoding the file. load does the lookup, the decode and the insert under one
 * mutex, and calls the corrupt handler only after releasing it. The other methods each take the
 * same mutex for their single step.
 */
#include "image_cache.h"

#include <filesystem>
#include <system_error>

#include "plat/paths.h"

namespace tunora::skin {

uint32_t imageCacheBucket(plat::StringView16 path) {
  uint32_t hash = 0;
  // For "a.bmp" only 'a' is hashed, giving 97 % 1999 = 97; paths that differ only in their last
  // four characters share a bucket.
  const size_t n = path.size() > 4 ? path.size() - 4 : 0;
  for (size_t i = 0; i < n; ++i) hash = hash * 33u + static_cast<uint32_t>(path[i]);
  return hash % kImageCacheBuckets;
}

namespace {

// Decodes one file (or takes its pixels kept from an earlier run); NotFound
// when the path maps to no existing file.
plat::ImagePtr decode(plat::StringView16 devicePath, DecodedImageStore& decoded, ImageResult* result) {
  const auto host = plat::toHostPath(devicePath);
  const std::optional<PictureStamp> stamp = host ? pictureStamp(*host) : std::nullopt;
  // A path the platform cannot map, an empty path, and a path to no regular file all count as
  // NotFound, never Corrupt.
  if (devicePath.empty() || !stamp) {
    *result = ImageResult::NotFound;
    return nullptr;
  }
  if (std::optional<plat::Image> kept = decoded.load(*host, *stamp)) {
    *result = ImageResult::Loaded;
    return std::make_shared<plat::Image>(std::move(*kept));
  }
  auto image = std::make_shared<plat::Image>();
  if (plat::failed(plat::loadImageFile(*host, image.get()))) {
    *result = ImageResult::Corrupt;
    return nullptr;
  }
  // The store gets the same shared image, so its writer thread keeps the pixels alive until the
  // entry is written.
  decoded.store(*host, *stamp, image);
  *result = ImageResult::Loaded;
  return image;
}

}  // namespace

plat::ImagePtr SkinImageCache::load(plat::StringView16 devicePath, ImageResult* resultOut) {
  ImageResult result = ImageResult::NotFound;
  plat::ImagePtr image;
  {
    std::unique_lock lock(mutex_);
    if (enabled_) {
      auto& chain = buckets_[imageCacheBucket(devicePath)];
      for (Entry& e : chain) {
        if (e.path == devicePath) {
          ++e.uses;
          if (resultOut) *resultOut = ImageResult::Loaded;
          // A hit leaves the decoded store untouched and only counts the use.
          return e.image;
        }
      }
    }
    // Decoding under the lock keeps one decode per path; the player loads
    // its images on the user-interface thread only, so nobody waits long.
    image = decode(devicePath, *decoded_, &result);
    // With caching off the decoded image is returned but not kept, so the next load decodes again.
    if (image && enabled_) {
      buckets_[imageCacheBucket(devicePath)].push_back(Entry{plat::String16(devicePath), image, 1});
      ++count_;
    }
  }
  if (result == ImageResult::Corrupt) {
    CorruptHandler handler;
    {
      std::lock_guard lock(mutex_);
      // The handler is copied under the lock and called outside it, so it may call back into the
      // cache without deadlocking on mutex_.
      handler = corrupt_;
    }
    if (handler) handler(devicePath);
  }
  if (resultOut) *resultOut = result;
  return image;
}

void SkinImageCache::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void SkinImageCache::setDecodedFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  // Replacing the store destroys the old one here, which waits for its queued entries to be
  // written while mutex_ is held.
  if (decoded_->folder() != folder) decoded_ = std::make_unique<DecodedImageStore>(folder);
}

void SkinImageCache::waitForKeptPictures() {
  std::lock_guard lock(mutex_);
  // Held under mutex_, so loads wait until the flush ends.
  decoded_->flush();
}

void SkinImageCache::setCorruptHandler(CorruptHandler handler) {
  std::lock_guard lock(mutex_);
  corrupt_ = std::move(handler);
}

void SkinImageCache::clear() {
  // Swapping in a fresh set of 1999 empty buckets keeps buckets_ indexable by imageCacheBucket
  // after the clear.
  std::vector<std::vector<Entry>> old(kImageCacheBuckets);
  {
    std::lock_guard lock(mutex_);
    old.swap(buckets_);
    count_ = 0;
  }
  // The images are freed here, outside the lock.
}

size_t SkinImageCache::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

uint32_t SkinImageCache::useCount(plat::StringView16 devicePath) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : buckets_[imageCacheBucket(devicePath)])
    if (e.path == devicePath) return e.uses;
  return 0;
}

size_t SkinImageCache::chainLength(plat::StringView16 devicePath) const {
  std::lock_guard lock(mutex_);
  return buckets_[imageCacheBucket(devicePath)].size();
}

SkinImageCache& imageCache() {
  // A function-local static, built on first use with thread-safe initialisation.
  static SkinImageCache cache;
  return cache;
}

}  // namespace tunora::skin
