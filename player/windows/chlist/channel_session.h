// What the channel lists ask of the player session, and the channel facts
// they show. `SessionChannels` is the same over the real session.
//
// Channels are component objects; every function that hands one out gives
// the caller a reference of its own.
#pragma once
#include <cstdint>
#include <optional>

#include "plat/text.h"
#include "vexo/collection.h"
#include "vexo/mc.h"
#include "zant/engine.h"

class IVexoCmnPlayerSession;

namespace tunora::windows {

// Channel filter values ("/Setting/ChannelType", the session's channel type).
inline constexpr uint32_t kFilterAll = 0, kFilterTv = 1, kFilterRadio = 2;

class ChannelListSession {
 public:
  virtual ~ChannelListSession() = default;
  // The channels the session's filter lets through, in order; false when
  // there is no channel list.
  virtual bool filteredChannels(McPtr<IVexoCmnCollection>* out) = 0;
  // Every channel of the last scan, in the engine's order (its index is the
  // one SelectChannelByIndex takes); false when there is none.
  virtual bool allChannels(McPtr<IZantEnum>* out) = 0;
  // The channel playing now (null when none) and its index among all.
  virtual McPtr<IZantChannel> currentChannel() = 0;
  virtual int32_t currentChannelIndex() = 0;
  virtual plat::Status selectChannel(IZantChannel* channel) = 0;
  virtual plat::Status selectChannelById(uint32_t id) = 0;
  virtual uint32_t channelType() = 0;
  virtual void setChannelType(uint32_t type) = 0;
  // Whether the open source wants the Japanese fonts.
  virtual bool useJapaneseFont() = 0;
  // The open source's whole type (class in bits 28-31); 0 when none.
  virtual uint32_t sourceType() = 0;
  // The engine state; false when it cannot be read.
  virtual bool state(int32_t* state) = 0;
};

class SessionChannels final : public ChannelListSession {
 public:
  explicit SessionChannels(IVexoCmnPlayerSession* session) : session_(session) {}
  bool filteredChannels(McPtr<IVexoCmnCollection>* out) override;
  bool allChannels(McPtr<IZantEnum>* out) override;
  McPtr<IZantChannel> currentChannel() override;
  int32_t currentChannelIndex() override;
  plat::Status selectChannel(IZantChannel* channel) override;
  plat::Status selectChannelById(uint32_t id) override;
  uint32_t channelType() override;
  void setChannelType(uint32_t type) override;
  bool useJapaneseFont() override;
  uint32_t sourceType() override;
  bool state(int32_t* state) override;

 private:
  IVexoCmnPlayerSession* session_;
};

// The name a list shows (at most 260 characters); empty when it has none.
plat::String16 ChannelDisplayName(IZantChannel* channel);
// The channel's id; nullopt when it cannot tell.
std::optional<uint32_t> ChannelId(IZantChannel* channel);
// Scramble status and service type; 0 when the channel cannot tell.
uint32_t ChannelScrambleStatus(IZantChannel* channel);
uint32_t ChannelServiceType(IZantChannel* channel);
// The remote-control digit of the row buttons: (service number mod 200) / 10
// as text; empty when the channel has no service information.
plat::String16 ChannelIndexText(IZantChannel* channel);

}  // namespace tunora::windows
