// Opening and closing the session's one source: a source device, a file
// (through the file source of its kind) or a playlist item; the file types
// the program registered; the per-source Japanese-font flag in the store.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "channel_control.h"
#include "engine_settings.h"
#include "playback_control.h"
#include "session_state.h"

class IVexoCmnSourceManager;

namespace vexo::session {

// The kinds of file a file source plays, told apart by its type.
enum class FileKind { TransportStream, CmmbMultiplex, OtherMedia };
// The kind a file's extension names (".mfs"/".msf" CMMB, ".ts"/".trp"
// transport stream, anything else other media).
FileKind fileKindOf(plat::StringView16 path);

// Limits of the registered file types.
inline constexpr size_t kMaxFileTypes = 128;
inline constexpr size_t kMaxFileTypeLength = 31;

class SourceControl {
 public:
  SourceControl(SessionState& state, EngineSettings& settings, PlaybackControl& playback, ChannelControl& channels)
      : s_(state), settings_(settings), playback_(playback), channels_(channels) {}

  Status openSource(IZantSourceDevice* source);
  Status openFile(IVexoCmnSourceManager* sources, const char16_t* path);
  Status openPlaylistItem(IVexoCmnSourceManager* sources, IVexoCmnPlaylist* playlist, int32_t index);
  // Quiet: no closed event, the engine's property store is kept, and the
  // release is written as a debug line.
  Status close(bool quiet);

  Status registerFileType(const char16_t* extension);

  int32_t useJapaneseFont();
  Status setSourceUseJapaneseFont(int32_t flag);

 private:
  void makeCurrent(McPtr<IZantSourceDevice> source, McPtr<IVexoCmnPlaylist> playlist, int32_t index);
  // Fetches the new source's engine interfaces, then applies the settings.
  void bindAfterOpen();
  bool isRegisteredExtension(plat::StringView16 extension);

  SessionState& s_;
  EngineSettings& settings_;
  PlaybackControl& playback_;
  ChannelControl& channels_;

  std::mutex typesMutex_;
  std::vector<plat::String16> fileTypes_;
};

}  // namespace vexo::session
