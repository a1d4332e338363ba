// What the parts of the player session share: the engine binding, the open
// source with its per-source engine interfaces, the borrowed settings store,
// the control flags and the session's sinks.
//
// Locking: `mutex` guards the interface pointers, the playlist and its index;
// it is held only to copy or swap them, never across an engine or store call
// (take a reference with held() and call outside). The plain numbers are
// atomics, so the engine's thread and the user-interface thread read and
// change them without a lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "control_flags.h"
#include "vexo/player_session.h"
#include "vexo/playlist.h"
#include "vexo/setting.h"
#include "vexo/sink_list.h"

namespace vexo::session {

// Capacity of the text buffers passed to the engine and the store.
inline constexpr uint32_t kTextCapacity = 260;

// The mode value (GetMode) follows the engine's signal quality; a service
// still being searched for reads as bad.
inline constexpr uint32_t kModeSignalBad = 2;

// The engine's setting ids of the folders the session checks before use.
inline constexpr uint32_t kRecordFolderId = zant::kSetRecordPath;
inline constexpr uint32_t kSnapshotFolderId = zant::kSetSnapshotPath;
inline constexpr uint32_t kTimeShiftFolderId = zant::kSetTimeShiftPath;

// Waits for the engine's state without a time limit.
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

inline bool isFileClass(uint32_t type) { return zant::sourceClass(type) == zant::kSourceClassFile; }
inline bool isLiveClass(uint32_t type) { return zant::sourceClass(type) == zant::kSourceClassLive; }
inline uint32_t maskedKind(uint32_t type) { return type & ~zant::kSourceClassMask; }

// The source's type, 0 when it has none.
uint32_t typeOf(IZantSourceDevice* source);
// The source's name, empty when it has none.
plat::String16 nameOf(IZantSourceDevice* source);

// The engine interfaces that belong to the open source (fetched after each
// open, cleared by close).
struct SourceInterfaces {
  McPtr<IZantServiceStreams> streams;
  McPtr<IZantChannelManager> channels;
  McPtr<IZantPropertyStore> properties;
  McPtr<IZantRecorder> recorder;
  McPtr<IZantSnapshot> snapshot;
};

class SessionState {
 public:
  // identity and sink are the session object's own (the sender of its events
  // and the sink it registers with the engine).
  SessionState(IMcUnknown* identity, IZantMediaEventSink* sink) : identity_(identity), sink_(sink) {}

  IMcUnknown* identity() const { return identity_; }
  IZantMediaEventSink* sink() const { return sink_; }

  // A reference to a guarded pointer, taken under the lock.
  template <class T>
  McPtr<T> held(const McPtr<T>& p) {
    std::lock_guard lock(mutex);
    return p;
  }
  McPtr<IZantMediaPlayer> player() { return held(player_); }
  template <class I>
  McPtr<I> engineQuery() {
    auto p = player();
    return mcQuery<I>(p.get());
  }
  // The engine player's state; E_FAIL without a player.
  Status state(int32_t* out, uint32_t timeoutMs);

  // Session events to the sinks.
  void fire(uint32_t code, uintptr_t p1, uintptr_t p2) { sinks.fire(identity_, code, p1, p2); }
  // Control-flag changes, each reported with the new word.
  void setFlags(uint32_t bits) { fire(kSessionControlFlags, flags.set(bits), 0); }
  void clearFlags(uint32_t bits) { fire(kSessionControlFlags, flags.clear(bits), 0); }
  void updateFlags(uint32_t clearBits, uint32_t setBits) {
    fire(kSessionControlFlags, flags.update(clearBits, setBits), 0);
  }

  SinkList sinks;
  ControlFlags flags;

  std::mutex mutex;  // guards the pointers below, the playlist and its index
  McPtr<IZantMediaPlayer> player_;
  McPtr<IZantPlayerSettings> engineSettings;
  SourceInterfaces bound;
  McPtr<IZantSourceDevice> source;
  McPtr<IVexoCmnPlaylist> playlist;
  int32_t playlistIndex = -1;

  IVexoCmnSetting* store = nullptr;  // borrowed: the program keeps it alive; set once before use
  std::atomic<ZantWindow> window{0};

  std::atomic<uint32_t> sourceType{0};
  std::atomic<uint32_t> channelType{0};
  std::atomic<uint32_t> capabilities{0};
  std::atomic<uint32_t> mode{0};
  std::atomic<uint32_t> busy{0};
  std::atomic<int32_t> registeredType{0};
  // A time-shift the session started that neither it nor the engine has ended.
  std::atomic<bool> timeShifting{false};

 private:
  IMcUnknown* identity_;
  IZantMediaEventSink* sink_;
};

}  // namespace vexo::session
