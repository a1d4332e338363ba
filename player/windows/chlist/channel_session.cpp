/*
 * Adapts the player session to what the channel lists ask for. Each SessionChannels method
 * forwards to the stored session pointer and, when that pointer is null, returns a neutral answer
 * instead: false, a null channel, -1, kFilterAll, 0 or E_UNEXPECTED. The free helpers each read
 * one fact of a channel and give an empty text, nullopt or 0 when the channel is null or the call
 * fails.
 */
#include "windows/chlist/channel_session.h"

#include <string>

#include "vexo/player_session.h"

namespace tunora::windows {

bool SessionChannels::filteredChannels(McPtr<IVexoCmnCollection>* out) {
  // The trailing *out test makes a call that succeeds but yields no collection count as false.
  return session_ && out && plat::succeeded(session_->GetFilteredChannelList(out->put())) && *out;
}
bool SessionChannels::allChannels(McPtr<IZantEnum>* out) {
  return session_ && out && plat::succeeded(session_->GetChannelList(out->put())) && *out;
}
McPtr<IZantChannel> SessionChannels::currentChannel() {
  return session_ ? McPtr<IZantChannel>::adopt(session_->GetCurrentChannel()) : nullptr;
}
int32_t SessionChannels::currentChannelIndex() { return session_ ? session_->GetCurrentChannelIndex() : -1; }
plat::Status SessionChannels::selectChannel(IZantChannel* channel) {
  return session_ ? session_->SelectChannel(channel) : plat::E_UNEXPECTED;
}
plat::Status SessionChannels::selectChannelById(uint32_t id) {
  return session_ ? session_->SelectChannelById(id) : plat::E_UNEXPECTED;
}
uint32_t SessionChannels::channelType() { return session_ ? session_->GetChannelType() : kFilterAll; }
void SessionChannels::setChannelType(uint32_t type) {
  if (session_) session_->SetChannelType(type);
}
// Any non-zero answer from the session counts as true.
bool SessionChannels::useJapaneseFont() { return session_ && session_->GetUseJapaneseFont() != 0; }
uint32_t SessionChannels::sourceType() { return session_ ? session_->GetSourceType() : 0; }
bool SessionChannels::state(int32_t* state) { return session_ && plat::succeeded(session_->GetState(state, 0)); }

plat::String16 ChannelDisplayName(IZantChannel* channel) {
  if (!channel) return {};
  // The length is passed in as the buffer size, and the text is cut at 260 even when the buffer
  // has no terminator.
  char16_t buffer[261] = {};
  uint32_t length = 261;
  if (plat::failed(channel->GetDisplayName(buffer, &length))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, 260));
}

std::optional<uint32_t> ChannelId(IZantChannel* channel) {
  uint32_t id = 0;
  if (!channel || plat::failed(channel->GetId(&id))) return std::nullopt;
  return id;
}

uint32_t ChannelScrambleStatus(IZantChannel* channel) {
  uint32_t status = 0;
  if (!channel || plat::failed(channel->GetScrambleStatus(&status))) return 0;
  return status;
}

uint32_t ChannelServiceType(IZantChannel* channel) {
  uint32_t type = 0;
  if (!channel || plat::failed(channel->GetType(&type))) return 0;
  return type;
}

plat::String16 ChannelIndexText(IZantChannel* channel) {
  auto info = mcQuery<IZantServiceInfo>(channel);
  if (!info) return {};
  uint32_t number = 0;
  if (plat::failed(info->GetServiceNumber(&number))) return {};
  // For example, service number 457 gives 457 % 200 = 57, then 57 / 10 = 5, so the text is "5".
  return plat::utf8ToUtf16(std::to_string((number % 200) / 10));
}

}  // namespace tunora::windows
