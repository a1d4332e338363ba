// The engine's data objects: source devices, channels with their service
// information and streams, programme-guide events and their times, the CA
// card and emergency alarms.
#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim_object.h"
#include "world.h"
#include "zant/engine.h"

namespace zantsim {

// A source device: its DeviceInfo is fixed, while its presence can change after creation.
class DeviceObj final : public SimObject<IZantSourceDevice> {
 public:
  // The presence flag starts from the info's present field and is kept apart from it from then on.
  explicit DeviceObj(DeviceInfo info) : info_(std::move(info)), present_(info_.present) {}
  Status GetId(uint32_t* id) override;
  Status GetName(char16_t* buffer, uint32_t* length) override;
  Status GetType(uint32_t* type) override;
  Status IsPresent(uint32_t* present) override;

  const DeviceInfo& info() const { return info_; }
  uint32_t type() const { return info_.type; }
  bool present() const { return present_.load(); }
  void setPresent(bool p) { present_ = p; }
  bool isLive() const { return zant::sourceClass(info_.type) == zant::kSourceClassLive; }

 private:
  // The destructor is private, so these objects cannot live on the stack or be deleted directly;
  // they end through their reference count.
  ~DeviceObj() override = default;
  const DeviceInfo info_;
  // Atomic, so setPresent and IsPresent can run on different threads without a data race.
  std::atomic<bool> present_;
};

// One stream of a channel, with two disabled flags: the one clients set through SetDisabled, and
// the applied one the decoder reads. The applied flag changes only when apply() copies the other
// over, and both start equal.
class StreamObj final : public SimObject<IZantStream> {
 public:
  StreamObj(StreamInfo info, bool disabled) : info_(std::move(info)), disabled_(disabled), applied_(disabled) {}
  Status GetKind(uint32_t* kind) override;
  Status GetLanguageCode(char* code4) override;
  Status GetName(char16_t* buffer, uint32_t capacity) override;
  Status GetDisabled(uint32_t* disabled) override;
  Status SetDisabled(uint32_t disabled) override;
  Status GetComponentTag(uint32_t* tag) override;

  const StreamInfo& info() const { return info_; }
  // Until this is called, appliedDisabled() keeps returning the earlier value however often
  // SetDisabled runs.
  void apply() { applied_ = disabled_.load(); }
  bool appliedDisabled() const { return applied_.load(); }

 private:
  ~StreamObj() override = default;
  const StreamInfo info_;
  std::atomic<bool> disabled_;
  std::atomic<bool> applied_;  // what the decoder uses
};

// One service, exposed through both IZantChannel and IZantServiceInfo. The shared ChannelInfo is
// never changed here, and the stream objects are built once, in the constructor.
class ChannelObj final : public SimObject<IZantChannel, IZantServiceInfo> {
 public:
  explicit ChannelObj(std::shared_ptr<const ChannelInfo> info);

  // IZantChannel
  Status GetEvents(IZantEnum** out) override;
  Status GetTuningInfo(ZantTuningInfo* info) override;
  Status GetDisplayName(char16_t* buffer, uint32_t* length) override;
  Status GetScrambleStatus(uint32_t* status) override;
  Status GetPresentFollowing(IZantProgramme** present, IZantProgramme** following) override;
  Status GetId(uint32_t* id) override;
  Status GetType(uint32_t* type) override;
  Status GetName(char16_t* buffer, uint32_t capacity) override;
  // IZantServiceInfo
  Status GetOriginalNetworkId(uint32_t* id) override;
  Status GetTransportStreamId(uint32_t* id) override;
  Status GetServiceId(uint32_t* id) override;
  Status GetServiceType(uint32_t* type) override;
  Status GetFrequency(uint32_t* kHz) override;
  Status GetBandwidth(uint32_t* kHz) override;
  Status GetProviderName(char16_t* buffer, uint32_t capacity) override;
  Status GetServiceName(char16_t* buffer, uint32_t capacity) override;
  Status GetPhysicalChannel(uint32_t* channel) override;
  Status GetRemoteControlKey(uint32_t* key) override;
  Status GetRegionId(uint32_t* region) override;
  Status GetPresentEvent(IZantProgramme** out) override;
  Status GetFollowingEvent(IZantProgramme** out) override;
  Status GetServiceNumber(uint32_t* number) override;

  // Dereferences the shared pointer, so the reference stays valid as long as this object lives.
  const ChannelInfo& info() const { return *info_; }
  const std::shared_ptr<const ChannelInfo>& infoPtr() const { return info_; }
  // The IZantChannel face of this object, with no reference added; ProgrammeObj::GetChannel adds
  // one before handing it out.
  IZantChannel* channel() { return exposed<IZantChannel>(); }
  // Streams of one kind, in order.
  std::vector<StreamObj*> streams(uint32_t kind) const;
  // The programme on air now (nullopt when the schedule has a gap).
  std::optional<Programme> presentProgramme() const;

 private:
  ~ChannelObj() override = default;
  Status makeProgramme(const Programme& p, plat::FileTime previousStart, IZantProgramme** out);
  Status presentOrFollowing(bool following, IZantProgramme** out);
  const std::shared_ptr<const ChannelInfo> info_;
  // Built in the constructor, in the info's stream order, and never changed afterwards.
  std::vector<McPtr<StreamObj>> streams_;
};

// One airing of a programme: its start, its length in seconds and the start of the programme
// before it (0 for none). All three are fixed, and GetStatus judges them against the clock on each
// call.
class EventTimeObj final : public SimObject<IZantEventTime> {
 public:
  EventTimeObj(plat::FileTime startUtc, uint32_t seconds, plat::FileTime previousStartUtc)
      : start_(startUtc), seconds_(seconds), previousStart_(previousStartUtc) {}
  Status GetStatus(uint32_t* status) override;
  Status GetStartTime(uint32_t local, ZantTime* start) override;
  Status GetDurationSeconds(uint32_t* seconds) override;
  Status GetEndTime(ZantTime* end) override;

 private:
  ~EventTimeObj() override = default;
  const plat::FileTime start_;
  const uint32_t seconds_;
  const plat::FileTime previousStart_;
};

// A programme-guide event tied to its channel. It copies the Programme record but reads the title,
// description and minimum age through its tmpl pointer.
class ProgrammeObj final : public SimObject<IZantProgramme> {
 public:
  ProgrammeObj(McPtr<ChannelObj> channel, const Programme& p, plat::FileTime previousStart)
      : channel_(std::move(channel)), programme_(p), previousStart_(previousStart) {}
  Status GetId(uint32_t* id) override;
  Status GetChannel(IZantChannel** channel) override;
  Status GetTitle(char16_t* buffer, uint32_t capacity) override;
  Status GetDescription(char16_t* buffer, uint32_t capacity) override;
  Status GetTimes(IZantEnum** out) override;
  Status GetRating(uint32_t* minimumAge, uint32_t* contentBits) override;

 private:
  ~ProgrammeObj() override = default;
  const McPtr<ChannelObj> channel_;  // keeps the template the programme points into
  const Programme programme_;
  // Handed to the event-time object GetTimes builds, which needs it for the following status.
  const plat::FileTime previousStart_;
};

// The CA card's identifier, key data version and status, all fixed when the object is created.
class CAInfoObj final : public SimObject<IZantCAInfo> {
 public:
  CAInfoObj(std::u16string id, std::u16string kda, uint32_t status) : id_(std::move(id)), kda_(std::move(kda)), status_(status) {}
  Status GetCAId(char16_t* buffer, uint32_t capacity) override;
  Status GetKeyDataVersion(char16_t* buffer, uint32_t capacity) override;
  Status GetCAStatus(uint32_t* status, uint32_t, uint32_t) override;

 private:
  ~CAInfoObj() override = default;
  const std::u16string id_;
  const std::u16string kda_;
  const uint32_t status_;
};

// The texts of one alarm, read one at a time by index.
class AlarmMessageObj final : public SimObject<IZantAlarmMessage> {
 public:
  explicit AlarmMessageObj(std::vector<std::u16string> texts) : texts_(std::move(texts)) {}
  Status GetText(uint32_t index, char16_t* buffer, uint32_t* length) override;

 private:
  ~AlarmMessageObj() override = default;
  const std::vector<std::u16string> texts_;
};

// An emergency alarm that cannot change once created; GetMessages exposes its texts as one
// AlarmMessageObj.
class AlarmObj final : public SimObject<IZantEmergencyAlarm> {
 public:
  AlarmObj(uint32_t id, bool active, uint32_t type, uint32_t kind, std::vector<uint32_t> areas,
           std::vector<std::u16string> messages)
      : id_(id), active_(active), type_(type), kind_(kind), areas_(std::move(areas)), messages_(std::move(messages)) {}
  Status GetId(uint32_t* id, uint32_t) override;
  Status IsActive(uint32_t* active) override;
  Status GetType(uint32_t* type) override;
  Status GetAreaCodes(uint32_t* codes, uint32_t* count) override;
  Status GetKind(uint32_t* category, uint32_t* kind) override;
  Status GetMessages(IZantEnum** out, uint32_t) override;

  uint32_t id() const { return id_; }
  bool active() const { return active_; }
  uint32_t kind() const { return kind_; }
  const std::vector<uint32_t>& areas() const { return areas_; }
  const std::vector<std::u16string>& messages() const { return messages_; }

 private:
  ~AlarmObj() override = default;
  const uint32_t id_;
  const bool active_;
  const uint32_t type_;
  const uint32_t kind_;
  const std::vector<uint32_t> areas_;
  const std::vector<std::u16string> messages_;
};

// Converts a UTC file time to the date-time record, in local time when asked.
ZantTime toRecord(plat::FileTime utc, bool local);

}  // namespace zantsim
