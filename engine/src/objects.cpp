/*
 * Implements the engine's data objects as views over the world's device, stream, channel and
 * programme records; each getter checks its out pointer for null and returns E_POINTER before
 * writing anything. A channel builds its stream objects once, in its constructor, and that is
 * where it decides which streams start disabled. Programme and event-time objects are built on
 * demand from scheduleFor at the current UTC time and local offset, so two calls can see different
 * schedules. Each programme carries the start time of the one before it, which its event-time
 * object uses to tell a following event from any other future one.
 */
#include "objects.h"

#include <cstring>

namespace zantsim {

// Converting to local first makes the record's fields wall-clock time in the current zone; with
// local false the fields are UTC. GetStartTime lets the caller choose, while GetEndTime always
// asks for local.
ZantTime toRecord(plat::FileTime utc, bool local) {
  return plat::fileTimeToSystemTime(local ? plat::utcToLocal(utc) : utc);
}

// ---- DeviceObj ----

Status DeviceObj::GetId(uint32_t* id) {
  ZSIM_ENTER("IZantSourceDevice::GetId");
  if (id == nullptr) return plat::E_POINTER;
  *id = info_.id;
  return plat::S_OK;
}

Status DeviceObj::GetName(char16_t* buffer, uint32_t* length) {
  ZSIM_ENTER("IZantSourceDevice::GetName");
  return zant::copyTextInOut(info_.name, buffer, length);
}

Status DeviceObj::GetType(uint32_t* type) {
  ZSIM_ENTER("IZantSourceDevice::GetType");
  if (type == nullptr) return plat::E_POINTER;
  *type = info_.type;
  return plat::S_OK;
}

// Reads the atomic flag that setPresent can change after construction, not the DeviceInfo's own
// present field, so it reflects a change made while the object lives.
Status DeviceObj::IsPresent(uint32_t* present) {
  if (present == nullptr) return plat::E_POINTER;
  *present = present_ ? 1 : 0;
  return plat::S_OK;
}

// ---- StreamObj ----

Status StreamObj::GetKind(uint32_t* kind) {
  if (kind == nullptr) return plat::E_POINTER;
  *kind = info_.kind;
  return plat::S_OK;
}

// The caller's buffer must hold four bytes; exactly four are copied from the stored language
// string.
Status StreamObj::GetLanguageCode(char* code4) {
  if (code4 == nullptr) return plat::E_POINTER;
  std::memcpy(code4, info_.language.c_str(), 4);  // three letters and the terminator
  return plat::S_OK;
}

Status StreamObj::GetName(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(info_.name, buffer, capacity);
}

Status StreamObj::GetDisabled(uint32_t* disabled) {
  if (disabled == nullptr) return plat::E_POINTER;
  *disabled = disabled_ ? 1 : 0;
  return plat::S_OK;
}

// Only the requested state changes here, and any nonzero value disables. The decoder keeps using
// the applied state until StreamObj::apply() copies this one over.
Status StreamObj::SetDisabled(uint32_t disabled) {
  disabled_ = disabled != 0;
  return plat::S_OK;
}

Status StreamObj::GetComponentTag(uint32_t* tag) {
  if (tag == nullptr) return plat::E_POINTER;
  *tag = info_.componentTag;
  return plat::S_OK;
}

// ---- ChannelObj ----

ChannelObj::ChannelObj(std::shared_ptr<const ChannelInfo> info) : info_(std::move(info)) {
  // Worked through for a broadcast service (multiplexPath set) carrying video, audio, audio,
  // subtitle, subtitle: the video, the first audio and the first subtitle start enabled; the
  // second audio and second subtitle start disabled. Without a multiplex path every subtitle
  // starts disabled. A stream of any other kind always starts disabled.
  bool firstAudio = true;
  bool firstSubtitle = true;
  const bool broadcast = !info_->multiplexPath.empty();
  for (const StreamInfo& s : info_->streams) {
    // The first audio stream plays; other audio streams and subtitles start
    // disabled, except the captions a broadcast service carries: they start
    // on, as the broadcast signals them, and the player applies its caption
    // setting to them when told of them (0x3000D).
    bool disabled = !(s.kind == zant::kStreamAudio && firstAudio) && s.kind != zant::kStreamVideo &&
                    !(s.kind == zant::kStreamSubtitle && firstSubtitle && broadcast);
    // The flags are cleared only after the test above, so just the first stream of each kind gets
    // its exception.
    if (s.kind == zant::kStreamAudio) firstAudio = false;
    if (s.kind == zant::kStreamSubtitle) firstSubtitle = false;
    streams_.push_back(McPtr<StreamObj>::adopt(new StreamObj(s, disabled)));
  }
}

// Returns raw pointers into streams_; they stay valid while this channel lives, since the list is
// never changed after construction.
std::vector<StreamObj*> ChannelObj::streams(uint32_t kind) const {
  std::vector<StreamObj*> out;
  for (const auto& s : streams_)
    if (s->info().kind == kind) out.push_back(s.get());
  return out;
}

// The extra reference taken here is the one the programme's McPtr adopts, so the programme keeps
// the channel, and the schedule template it points into, alive after the caller lets the channel
// go. The caller owns the interface returned in *out.
Status ChannelObj::makeProgramme(const Programme& p, plat::FileTime previousStart, IZantProgramme** out) {
  addRef();
  auto* obj = new (std::nothrow) ProgrammeObj(McPtr<ChannelObj>::adopt(this), p, previousStart);
  if (obj == nullptr) return plat::E_OUTOFMEMORY;
  *out = obj->exposed();
  return plat::S_OK;
}

Status ChannelObj::GetEvents(IZantEnum** out) {
  ZSIM_ENTER("IZantChannel::GetEvents");
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  // The schedule is recomputed from the current clock on every call, with the local offset at that
  // instant.
  plat::FileTime now = plat::utcNow();
  std::vector<Programme> schedule = scheduleFor(*info_, now, plat::currentClock().localOffsetMinutes(now));
  ZantEnumObj* list = newEnum();
  if (list == nullptr) return plat::E_OUTOFMEMORY;
  // Each programme gets the start of the one listed before it. The first gets 0, which
  // EventTimeObj::GetStatus treats as no predecessor, so the first entry never reports following.
  // A programme that fails to build is left out, but its start still passes to the next.
  plat::FileTime previous = 0;
  for (const Programme& p : schedule) {
    IZantProgramme* prog = nullptr;
    if (makeProgramme(p, previous, &prog) == plat::S_OK) {
      list->append(prog);
      // Drops the reference makeProgramme handed out, once the programme is in the list.
      prog->Release();
    }
    previous = p.startUtc;
  }
  *out = list->exposed();
  return plat::S_OK;
}

Status ChannelObj::GetTuningInfo(ZantTuningInfo* info) {
  ZSIM_ENTER("IZantChannel::GetTuningInfo");
  if (info == nullptr) return plat::E_POINTER;
  *info = {info_->frequencyKHz, info_->bandwidthKHz, info_->physicalChannel, 0};
  return plat::S_OK;
}

Status ChannelObj::GetDisplayName(char16_t* buffer, uint32_t* length) {
  ZSIM_ENTER("IZantChannel::GetDisplayName");
  return zant::copyTextInOut(info_->displayName, buffer, length);
}

Status ChannelObj::GetScrambleStatus(uint32_t* status) {
  if (status == nullptr) return plat::E_POINTER;
  *status = info_->scrambled ? zant::kScrambleScrambled : zant::kScrambleClear;
  return plat::S_OK;
}

// Uses the same half-open test as presentOrFollowing: a programme is on air from startUtc up to,
// but not including, endUtc().
std::optional<Programme> ChannelObj::presentProgramme() const {
  plat::FileTime now = plat::utcNow();
  for (const Programme& p : scheduleFor(*info_, now, plat::currentClock().localOffsetMinutes(now)))
    if (p.startUtc <= now && now < p.endUtc()) return p;
  return std::nullopt;
}

// Finds the programme on air now, then returns it or the next one in the schedule. Example: starts
// at 10:00, 11:00 and 12:00 with now 11:30 give i = 1; following picks k = 2 and passes 11:00 as
// the previous start, so its event time reports following. Returns S_FALSE with *out null when
// nothing is on air or the present programme is the last.
Status ChannelObj::presentOrFollowing(bool following, IZantProgramme** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  plat::FileTime now = plat::utcNow();
  std::vector<Programme> schedule = scheduleFor(*info_, now, plat::currentClock().localOffsetMinutes(now));
  for (size_t i = 0; i < schedule.size(); ++i) {
    if (schedule[i].startUtc <= now && now < schedule[i].endUtc()) {
      size_t k = following ? i + 1 : i;
      if (k >= schedule.size()) return plat::S_FALSE;
      return makeProgramme(schedule[k], k > 0 ? schedule[k - 1].startUtc : 0, out);
    }
  }
  return plat::S_FALSE;
}

Status ChannelObj::GetPresentFollowing(IZantProgramme** present, IZantProgramme** following) {
  ZSIM_ENTER("IZantChannel::GetPresentFollowing");
  // Either pointer may be null, but not both. The two lookups' statuses are dropped: a slot with
  // no programme is left null and the call still returns S_OK.
  if (present == nullptr && following == nullptr) return plat::E_POINTER;
  if (present) presentOrFollowing(false, present);
  if (following) presentOrFollowing(true, following);
  return plat::S_OK;
}

Status ChannelObj::GetId(uint32_t* id) {
  ZSIM_ENTER("IZantChannel::GetId");
  if (id == nullptr) return plat::E_POINTER;
  *id = info_->channelId();
  return plat::S_OK;
}

Status ChannelObj::GetType(uint32_t* type) {
  ZSIM_ENTER("IZantChannel::GetType");
  if (type == nullptr) return plat::E_POINTER;
  *type = info_->serviceType;
  return plat::S_OK;
}

Status ChannelObj::GetName(char16_t* buffer, uint32_t capacity) {
  ZSIM_ENTER("IZantChannel::GetName");
  return zant::copyTextCapacity(info_->name, buffer, capacity);
}

// Defines the plain uint32 getters of IZantServiceInfo, each copying one ChannelInfo field after
// the null check.
#define ZSIM_GETTER(method, field)           \
  Status ChannelObj::method(uint32_t* out) { \
    if (out == nullptr) return plat::E_POINTER; \
    *out = info_->field;                     \
    return plat::S_OK;                       \
  }
ZSIM_GETTER(GetOriginalNetworkId, networkId)
ZSIM_GETTER(GetTransportStreamId, transportStreamId)
ZSIM_GETTER(GetServiceId, serviceId)
ZSIM_GETTER(GetServiceType, serviceType)
ZSIM_GETTER(GetFrequency, frequencyKHz)
ZSIM_GETTER(GetBandwidth, bandwidthKHz)
ZSIM_GETTER(GetPhysicalChannel, physicalChannel)
ZSIM_GETTER(GetRemoteControlKey, remoteKey)
#undef ZSIM_GETTER

Status ChannelObj::GetServiceNumber(uint32_t* number) {
  ZSIM_ENTER("IZantServiceInfo::GetServiceNumber");
  if (number == nullptr) return plat::E_POINTER;
  *number = info_->serviceNumber;
  return plat::S_OK;
}

Status ChannelObj::GetProviderName(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(info_->providerName, buffer, capacity);
}

Status ChannelObj::GetServiceName(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(info_->name, buffer, capacity);
}

// A service listed for exactly one region reports that region; no regions or several report 0.
Status ChannelObj::GetRegionId(uint32_t* region) {
  if (region == nullptr) return plat::E_POINTER;
  *region = info_->regions.size() == 1 ? info_->regions[0] : 0;
  return plat::S_OK;
}

Status ChannelObj::GetPresentEvent(IZantProgramme** out) { return presentOrFollowing(false, out); }
Status ChannelObj::GetFollowingEvent(IZantProgramme** out) { return presentOrFollowing(true, out); }

// ---- EventTimeObj ----

Status EventTimeObj::GetStatus(uint32_t* status) {
  if (status == nullptr) return plat::E_POINTER;
  // Classifies the event at call time. It is present while now is in [start, end). It is following
  // when it has not begun but the programme before it has (previousStart_ nonzero and already
  // passed). Anything else, past or further ahead, is other.
  plat::FileTime now = plat::utcNow();
  plat::FileTime end = start_ + seconds_ * plat::kFileTimePerSecond;
  if (start_ <= now && now < end) *status = zant::kTimePresent;
  else if (now < start_ && previousStart_ != 0 && previousStart_ <= now) *status = zant::kTimeFollowing;
  else *status = zant::kTimeOther;
  return plat::S_OK;
}

Status EventTimeObj::GetStartTime(uint32_t local, ZantTime* start) {
  if (start == nullptr) return plat::E_POINTER;
  *start = toRecord(start_, local != 0);
  return plat::S_OK;
}

Status EventTimeObj::GetDurationSeconds(uint32_t* seconds) {
  if (seconds == nullptr) return plat::E_POINTER;
  *seconds = seconds_;
  return plat::S_OK;
}

// The end is always given in local time, unlike the start, which follows the caller's flag.
Status EventTimeObj::GetEndTime(ZantTime* end) {
  if (end == nullptr) return plat::E_POINTER;
  *end = toRecord(start_ + seconds_ * plat::kFileTimePerSecond, true);
  return plat::S_OK;
}

// ---- ProgrammeObj ----

Status ProgrammeObj::GetId(uint32_t* id) {
  if (id == nullptr) return plat::E_POINTER;
  *id = programme_.id;
  return plat::S_OK;
}

// The returned channel carries a new reference that the caller must release; the programme keeps
// its own.
Status ProgrammeObj::GetChannel(IZantChannel** channel) {
  if (channel == nullptr) return plat::E_POINTER;
  *channel = channel_->channel();
  (*channel)->AddRef();
  return plat::S_OK;
}

Status ProgrammeObj::GetTitle(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(programme_.tmpl->title, buffer, capacity);
}

Status ProgrammeObj::GetDescription(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(programme_.tmpl->description, buffer, capacity);
}

// The enumeration always holds a single time entry, built from the programme's start, its duration
// and the previous programme's start. If either allocation fails, whichever one succeeded is
// released and *out stays null.
Status ProgrammeObj::GetTimes(IZantEnum** out) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  ZantEnumObj* list = newEnum();
  auto* t = new (std::nothrow) EventTimeObj(programme_.startUtc, programme_.durationSeconds, previousStart_);
  if (list == nullptr || t == nullptr) {
    if (list) list->release();
    if (t) t->release();
    return plat::E_OUTOFMEMORY;
  }
  list->append(t->exposed());
  // The local reference from new is dropped once the list has the time object.
  t->release();
  *out = list->exposed();
  return plat::S_OK;
}

// Either pointer may be null. Only the template's minimum age is reported; contentBits is always
// 0.
Status ProgrammeObj::GetRating(uint32_t* minimumAge, uint32_t* contentBits) {
  if (minimumAge) *minimumAge = programme_.tmpl->minimumAge;
  if (contentBits) *contentBits = 0;
  return plat::S_OK;
}

// ---- CA ----

Status CAInfoObj::GetCAId(char16_t* buffer, uint32_t capacity) { return zant::copyTextCapacity(id_, buffer, capacity); }

Status CAInfoObj::GetKeyDataVersion(char16_t* buffer, uint32_t capacity) {
  return zant::copyTextCapacity(kda_, buffer, capacity);
}

// The two trailing arguments are ignored; the status fixed at construction is returned.
Status CAInfoObj::GetCAStatus(uint32_t* status, uint32_t, uint32_t) {
  ZSIM_ENTER("IZantCAInfo::GetCAStatus");
  if (status == nullptr) return plat::E_POINTER;
  *status = status_;
  return plat::S_OK;
}

// ---- alarms ----

Status AlarmMessageObj::GetText(uint32_t index, char16_t* buffer, uint32_t* length) {
  // An index past the last text gives E_INVALIDARG.
  if (index >= texts_.size()) return plat::E_INVALIDARG;
  return zant::copyTextInOut(texts_[index], buffer, length);
}

Status AlarmObj::GetId(uint32_t* id, uint32_t) {
  if (id == nullptr) return plat::E_POINTER;
  *id = id_;
  return plat::S_OK;
}

Status AlarmObj::IsActive(uint32_t* active) {
  if (active == nullptr) return plat::E_POINTER;
  *active = active_ ? 1 : 0;
  return plat::S_OK;
}

Status AlarmObj::GetType(uint32_t* type) {
  if (type == nullptr) return plat::E_POINTER;
  *type = type_;
  return plat::S_OK;
}

// Meant to be called twice. With codes null, only the count is reported; otherwise *count is the
// buffer's capacity on entry and the number copied on return. Example: with 5 areas, a capacity of
// 3 copies the first 3 and returns S_FALSE, while a capacity of 5 or more returns S_OK.
Status AlarmObj::GetAreaCodes(uint32_t* codes, uint32_t* count) {
  if (count == nullptr) return plat::E_POINTER;
  if (codes == nullptr) {
    *count = static_cast<uint32_t>(areas_.size());
    return plat::S_OK;
  }
  uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(areas_.size()));
  for (uint32_t i = 0; i < n; ++i) codes[i] = areas_[i];
  *count = n;
  return n == areas_.size() ? plat::S_OK : plat::S_FALSE;
}

// Either pointer may be null.
Status AlarmObj::GetKind(uint32_t* category, uint32_t* kind) {
  if (category) *category = 1;  // emergency warning
  if (kind) *kind = kind_;
  return plat::S_OK;
}

// All message texts go into a single AlarmMessageObj, read through its GetText by index. No
// messages, or a failed allocation of that object, gives an empty enumeration with S_OK. The
// trailing argument is ignored.
Status AlarmObj::GetMessages(IZantEnum** out, uint32_t) {
  if (out == nullptr) return plat::E_POINTER;
  *out = nullptr;
  ZantEnumObj* list = newEnum();
  if (list == nullptr) return plat::E_OUTOFMEMORY;
  if (!messages_.empty()) {
    auto* m = new (std::nothrow) AlarmMessageObj(messages_);
    if (m != nullptr) {
      list->append(m->exposed());
      m->release();
    }
  }
  *out = list->exposed();
  return plat::S_OK;
}

}  // namespace zantsim
