// The scheduler service over the scheduler libraries: reservation records
// built from programme-guide events, the channel database copied from the
// engine's channel list, and the program's sink passed on to the event
// scheduler and the reminder dialog.
#include "vexo/scheduler.h"

#include <vector>

#include "component_factory.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/message.h"
#include "sources/module_keeper.h"
#include "vexo/collection.h"

namespace vexo {
namespace {

// Text fields are 260 UTF-16 characters (520 bytes).
constexpr uint32_t kTextChars = 260;
// Text fields are always stored as the whole 520-byte buffer, whatever the length of the string in
// it.
constexpr uint32_t kTextBytes = kTextChars * sizeof(char16_t);
// Most records of one kind read back from a store.
constexpr uint32_t kMaxRecords = 100000;

zansk::TimeValue toTimeValue(const ZantTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// Stores a 32-bit value as a 4-byte field.
Status setWord(IZanskRecord* record, uint32_t field, uint32_t value) {
  return record->SetField(field, &value, sizeof value);
}

// The ids of every record of a kind in a store (bounded).
Status recordIds(IZanskRecordStore* store, uint32_t kind, std::vector<uint32_t>* ids) {
  // Zero records give an empty list with S_OK; more than kMaxRecords is E_FAIL. GetIds may report
  // fewer than counted and the list shrinks to that, e.g. counted 10, returned 8 gives 8 ids; it
  // never grows past the first count.
  ids->clear();
  uint32_t count = 0;
  Status s = store->GetCount(kind, &count);
  if (plat::failed(s)) return s;
  if (count == 0) return plat::S_OK;
  if (count > kMaxRecords) return plat::E_FAIL;
  ids->resize(count);
  s = store->GetIds(kind, &count, ids->data());
  if (plat::failed(s)) return s;
  ids->resize(count < ids->size() ? count : ids->size());
  return plat::S_OK;
}

// A null factory or a failed creation gives an empty pointer; adopt takes over the reference the
// factory returned instead of adding another.
template <class I>
McPtr<I> createFrom(ZanskCreateFn create, const Guid& classId) {
  McPtr<I> object;
  if (create == nullptr) return object;
  void* p = nullptr;
  if (plat::succeeded(create(&classId, nullptr, 0, &I::iid, &p)) && p != nullptr) {
    object = McPtr<I>::adopt(static_cast<I*>(p));
  }
  return object;
}

// Null when the module does not load or lacks the export.
ZanskCreateFn factoryOf(std::string_view moduleName, std::string_view exportName) {
  plat::ModuleHandle module = plat::loadModule(moduleName);
  if (!module) return nullptr;
  // Records and objects of the library may outlive this service.
  keepLoaded(module);
  return module->function<ZanskCreateFn>(exportName);
}

class Scheduler final : public McObject<IVexoCmnScheduler> {
 public:
  // Both databases come from one factory of the scheduler module, the dialog from its own module;
  // any that cannot be made stays empty and the methods using it then fail with E_FAIL. The folder
  // is created before opening, and open failures are only logged, so the objects are kept.
  Scheduler() : folder_(plat::String16(kApplicationDataFolder) + kSchedulerDatabaseSubfolder) {
    ZanskCreateFn createScheduler = factoryOf(zansk::kSchedulerModuleName, zansk::kFactoryScheduler);
    events_ = createFrom<IZanskEventScheduler>(createScheduler, zansk::kClassEventScheduler);
    channels_ = createFrom<IZanskChannelDatabase>(createScheduler, zansk::kClassChannelDatabase);
    ensureFolder();
    if (events_ && plat::failed(events_->Open(folder_.c_str()))) {
      plat::debugOut("scheduler: the event database would not open");
    }
    if (channels_ && plat::failed(channels_->Open(folder_.c_str()))) {
      plat::debugOut("scheduler: the channel database would not open");
    }
    dbChangedMessage_ = plat::registerMessage(kDbChangedMessageName);
    ZanskCreateFn createDialog = factoryOf(zansk::kDialogModuleName, zansk::kFactoryDialog);
    dialog_ = createFrom<IZanskReminderDialog>(createDialog, zansk::kClassReminderDialog);
  }

  // Proceeds only when IsReserved answers kFree; the record is built by reservationFor (programme
  // id, title, start, end) and then completed with the channel fields. Channel getter failures are
  // not checked: the buffers then stay empty, and the last slot is forced to zero either way.
  Status AddReservation(IZantChannel* channel, IZantProgramme* programme, uint32_t type) override {
    if (channel == nullptr || programme == nullptr) return plat::E_INVALIDARG;
    uint32_t answer = zansk::kFree;
    Status s = IsReserved(programme, &answer);
    if (plat::failed(s)) return s;
    if (answer != zansk::kFree || !events_) return plat::E_FAIL;
    McPtr<IZanskRecord> record = reservationFor(programme);
    if (!record) return plat::E_FAIL;
    char16_t name[kTextChars] = {};
    char16_t displayName[kTextChars] = {};
    channel->GetName(name, kTextChars);
    uint32_t length = kTextChars;
    channel->GetDisplayName(displayName, &length);
    name[kTextChars - 1] = 0;
    displayName[kTextChars - 1] = 0;
    // All four field setters run, in order, before the loop looks at their statuses, and the first
    // failure is returned.
    for (Status field : {record->SetField(zansk::kFieldChannelKey, name, kTextBytes),
                         setWord(record.get(), zansk::kFieldReservationType, type),
                         record->SetField(zansk::kFieldSecondName, displayName, kTextBytes),
                         setWord(record.get(), zansk::kFieldLeadSeconds, kReservationLeadSeconds)}) {
      if (plat::failed(field)) return field;
    }
    // A refused add is reported, not taken for a reservation.
    s = events_->AddRecord(record.get());
    return plat::failed(s) ? s : plat::S_OK;
  }

  Status DeleteRecord(IZanskRecord* record, uint32_t reserved) override {
    if (record == nullptr) return plat::E_INVALIDARG;
    if (!events_) return plat::E_FAIL;
    return events_->DeleteRecord(record, reserved);
  }

  // FindReservation fails when events_ is empty, so events_ is set by the time DeleteRecord is
  // called.
  Status DeleteReservation(IZantProgramme* programme) override {
    if (programme == nullptr) return plat::E_INVALIDARG;
    McPtr<IZanskRecord> record;
    Status s = FindReservation(programme, record.put());
    if (plat::failed(s)) return s;
    return events_->DeleteRecord(record.get(), 0);
  }

  // Scans every reservation and returns the first whose programme-id field equals the programme's
  // id; records that cannot be read are skipped, and no match is E_FAIL. The reference found is
  // handed to *out.
  Status FindReservation(IZantProgramme* programme, IZanskRecord** out) override {
    if (programme == nullptr || out == nullptr) return plat::E_INVALIDARG;
    *out = nullptr;
    if (!events_) return plat::E_FAIL;
    uint32_t programmeId = 0;
    Status s = programme->GetId(&programmeId);
    if (plat::failed(s)) return s;
    std::vector<uint32_t> ids;
    s = recordIds(events_.get(), zansk::kKindReservation, &ids);
    if (plat::failed(s)) return s;
    for (uint32_t id : ids) {
      McPtr<IZanskRecord> record;
      if (plat::failed(events_->GetRecord(id, 0, record.put())) || !record) continue;
      uint32_t value = 0;
      if (plat::succeeded(record->GetField(zansk::kFieldProgrammeId, &value, sizeof value)) && value == programmeId) {
        *out = record.detach();
        return plat::S_OK;
      }
    }
    return plat::E_FAIL;
  }

  Status GetRecord(uint32_t id, IZanskRecord** out) override {
    if (out == nullptr) return plat::E_INVALIDARG;
    *out = nullptr;
    if (!events_) return plat::E_FAIL;
    return events_->GetRecord(id, 1, out);
  }

  // Builds a temporary reservation record for the programme only to ask the scheduler; it is never
  // added. A programme without a schedule entry gives E_FAIL.
  Status IsReserved(IZantProgramme* programme, uint32_t* answer) override {
    if (programme == nullptr || answer == nullptr) return plat::E_INVALIDARG;
    if (!events_) return plat::E_FAIL;
    McPtr<IZanskRecord> record = reservationFor(programme);
    if (!record) return plat::E_FAIL;
    return events_->IsReserved(record.get(), answer);
  }

  Status Start() override { return events_ ? events_->Start() : plat::E_FAIL; }
  Status Stop() override { return events_ ? events_->Stop() : plat::E_FAIL; }

  // Registers with the event scheduler, then with the dialog when it exposes IZanskDialogEvents;
  // without a dialog only the first registration is made.
  Status Advise(IMcUnknown* sinkObject, IZantMediaEventSink* sink) override {
    if (sink == nullptr) return plat::E_POINTER;
    if (!events_) return plat::E_FAIL;
    Status s = events_->Advise(sinkObject, sink);
    if (plat::failed(s)) return s;
    if (McPtr<IZanskDialogEvents> dialogEvents = mcQuery<IZanskDialogEvents>(dialog_.get())) {
      s = dialogEvents->Advise(sinkObject, sink);
      if (plat::failed(s)) {
        // All or nothing: a caller that sees a failure will not unregister.
        events_->Unadvise(sinkObject, sink);
        return s;
      }
    }
    return plat::S_OK;
  }

  // Returns the event scheduler's result; the dialog's result is ignored.
  Status Unadvise(IMcUnknown* sinkObject, IZantMediaEventSink* sink) override {
    if (sink == nullptr) return plat::E_POINTER;
    if (!events_) return plat::E_FAIL;
    Status s = events_->Unadvise(sinkObject, sink);
    if (McPtr<IZanskDialogEvents> dialogEvents = mcQuery<IZanskDialogEvents>(dialog_.get())) {
      dialogEvents->Unadvise(sinkObject, sink);
    }
    return s;
  }

  // These return the pointers this service holds, null for a part that could not be created.
  IZanskEventScheduler* GetEventScheduler() override { return events_.get(); }
  IZanskChannelDatabase* GetChannelDatabase() override { return channels_.get(); }
  IZanskReminderDialog* GetReminderDialog() override { return dialog_.get(); }

  // Every existing channel record is deleted in one update batch, then each channel of the list is
  // added in its own batch. Items that are not channels are skipped; a failed add does not stop
  // the rest, the first such failure is returned, and a failed save takes precedence over it.
  Status ReplaceChannels(IZantEnum* list) override {
    if (!channels_) return plat::E_FAIL;
    std::vector<uint32_t> ids;
    Status s = recordIds(channels_.get(), zansk::kKindChannel, &ids);
    if (plat::failed(s)) return s;
    channels_->BeginUpdate();
    for (uint32_t id : ids) channels_->DeleteById(id);
    channels_->EndUpdate();

    Status result = plat::S_OK;
    forEachItem(list, [&](IMcUnknown* item) {
      McPtr<IZantChannel> channel = mcQuery<IZantChannel>(item);
      if (!channel) return true;
      channels_->BeginUpdate();
      Status added = addChannel(channel.get());
      channels_->EndUpdate();
      if (plat::failed(added) && plat::succeeded(result)) result = added;
      return true;
    });
    ensureFolder();
    s = channels_->Save(folder_.c_str());
    if (plat::failed(s)) return s;
    return result;
  }

 private:
  // Saves both stores before releasing anything; the dialog is released first, then the event
  // scheduler and channel database.
  ~Scheduler() override {
    ensureFolder();
    if (events_) events_->Save(folder_.c_str());
    if (channels_) channels_->Save(folder_.c_str());
    // One notice after both stores are written, so readers see both.
    if (events_ && dbChangedMessage_ != 0) plat::broadcastMessage(dbChangedMessage_, 0, 0);
    dialog_.reset();
    events_.reset();
    channels_.reset();
  }

  // Failure is only logged; the Open or Save that follows reports its own error.
  void ensureFolder() const {
    if (plat::failed(plat::createDirectories(folder_))) {
      plat::debugOut("scheduler: the database folder could not be created");
    }
  }

  // A new reservation record holding the programme's id, title and the two
  // time values of its first schedule entry; null when it has none.
  McPtr<IZanskRecord> reservationFor(IZantProgramme* programme) {
    McPtr<IZanskRecord> none;
    if (!events_) return none;
    char16_t title[kTextChars] = {};
    programme->GetTitle(title, kTextChars);
    title[kTextChars - 1] = 0;
    McPtr<IZantEnum> times;
    if (plat::failed(programme->GetTimes(times.put())) || !times) return none;
    McPtr<IZantEventTime> entry;
    // Returning false stops the enumeration after the first item, so when that item is not an
    // event time no reservation is made even if later ones are.
    forEachItem(times.get(), [&](IMcUnknown* item) {
      entry = mcQuery<IZantEventTime>(item);
      return false;  // the first entry only
    });
    if (!entry) return none;
    uint32_t programmeId = 0;
    ZantTime first{};
    ZantTime second{};
    if (plat::failed(programme->GetId(&programmeId)) || plat::failed(entry->GetStartTime(1, &first)) ||
        plat::failed(entry->GetEndTime(&second))) {
      return none;
    }
    McPtr<IZanskRecord> record;
    if (plat::failed(events_->NewRecord(zansk::kKindReservation, record.put())) || !record) return none;
    zansk::TimeValue start = toTimeValue(first);
    zansk::TimeValue end = toTimeValue(second);
    if (plat::failed(setWord(record.get(), zansk::kFieldProgrammeId, programmeId)) ||
        plat::failed(record->SetField(zansk::kFieldTitle, title, kTextBytes)) ||
        plat::failed(record->SetField(zansk::kFieldStart, &start, sizeof start)) ||
        plat::failed(record->SetField(zansk::kFieldEnd, &end, sizeof end))) {
      return none;
    }
    return record;
  }

  // Getter failures are not checked, leaving a zero id or empty names. A NewRecord that succeeds
  // without a record is reported as E_FAIL.
  Status addChannel(IZantChannel* channel) {
    uint32_t id = 0;
    char16_t name[kTextChars] = {};
    char16_t displayName[kTextChars] = {};
    channel->GetId(&id);
    channel->GetName(name, kTextChars);
    uint32_t length = kTextChars;
    channel->GetDisplayName(displayName, &length);
    name[kTextChars - 1] = 0;
    displayName[kTextChars - 1] = 0;
    McPtr<IZanskRecord> record;
    Status s = channels_->NewRecord(zansk::kKindChannel, record.put());
    if (plat::failed(s) || !record) return plat::failed(s) ? s : plat::E_FAIL;
    // As in AddReservation, every setter runs before the first failure is returned.
    for (Status field : {setWord(record.get(), zansk::kFieldChannelId, id),
                         record->SetField(zansk::kFieldChannelName, name, kTextBytes),
                         record->SetField(zansk::kFieldChannelDisplayName, displayName, kTextBytes)}) {
      if (plat::failed(field)) return field;
    }
    return channels_->AddRecord(record.get());
  }

  const plat::String16 folder_;
  McPtr<IZanskEventScheduler> events_;
  McPtr<IZanskChannelDatabase> channels_;
  McPtr<IZanskReminderDialog> dialog_;
  // 0 stands for no registered message and disables the broadcast.
  uint32_t dbChangedMessage_ = 0;
};

}  // namespace
}  // namespace vexo

// The shared factory shape: S_OK even when allocation fails or out is null, so callers test *out.
extern "C" Status CoCreateVexoCmnScheduler(IVexoCmnScheduler** out) {
  return vexo::createComponent<vexo::Scheduler>(out);
}
