/*
 * Turns a folder of transport-stream recordings into a broadcast index. readMultiplex plays one
 * file through a file tuner and feeds the bytes to a section demultiplexer through Collector. It
 * gathers program association, program map, network, service, event and time tables into Tables,
 * then builds a Multiplex with one ChannelInfo per program. indexBroadcast makes the folder
 * reachable as a device path, reads its files in name order, gives each multiplex its own UHF
 * frequency, and moves every broadcast time by one shift. broadcastTimeOf maps a table time onto
 * that replay clock, optionally wrapped by a loop length.
 */
#include "live/broadcast.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "decode/tuner_feed.h"
#include "live/si_tables.h"
#include "plat/debug.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "ts/section_demux.h"
#include "zant/engine.h"

namespace zantsim::live {
namespace {

// The host folder is mounted under this device folder when no existing mount reaches it.
constexpr char16_t kBroadcastMount[] = u"\\Broadcast";
// Every service gets this signal level.
constexpr uint32_t kSignalLevel = 80;

// What one recording's tables said, gathered section by section.
struct Tables {
  // The first valid PAT is kept and later ones are ignored.
  std::optional<PatInfo> pat;
  // try_emplace keeps the first PMT seen for each program number.
  std::map<uint16_t, PmtInfo> pmts;  // by program number
  std::optional<Nit> nit;
  std::map<uint16_t, SdtService> sdt;  // by service id
  // This is the first SDT's transport stream id. readMultiplex only uses its presence, to fall
  // back on the network id.
  std::optional<uint16_t> sdtTsid;
  std::map<uint16_t, std::map<uint16_t, EitEvent>> events;  // service -> event id -> event
  // Holds the keys of EIT sections already parsed, as built in handle.
  std::set<uint64_t> eitSectionsSeen;
  // Time from the first valid TOT or TDT. indexBroadcast uses it to set the shift.
  std::optional<plat::FileTime> firstTime;
  // Counts sections of any table that failed to parse.
  uint32_t refused = 0;
  // Counts events dropped because a service was already at kMaxEventsPerService.
  uint32_t eventsDropped = 0;
};

// Feeds the tuner's bytes to a section demultiplexer whose sections land in Tables.
class Collector {
 public:
  // The demux calls back into this Collector. If create fails, demux_ is null and ok() is false,
  // and no other method may then be used.
  explicit Collector(Tables& t) : tables_(t), demux_(ts::demux::SectionDemux::create(this)) {}
  ~Collector() {
    if (demux_) demux_->release();
  }
  bool ok() const { return demux_ != nullptr; }
  void filter(uint16_t pid) {
    // Filtering a PID that is already filtered does nothing. A filter that the demux fails to
    // create is not recorded.
    if (filters_.count(pid)) return;
    if (auto* f = demux_->addSectionFilter(pid, &Collector::onSection, this)) filters_[pid] = f;
  }
  void unfilter(uint16_t pid) {
    auto it = filters_.find(pid);
    if (it == filters_.end()) return;
    demux_->removeFilter(it->second);
    filters_.erase(it);
  }
  // Runs on the tuner's thread.
  size_t feed(const uint8_t* data, size_t length) {
    // mu_ orders feeding against ended() and the reset in pass().
    std::lock_guard lock(mu_);
    demux_->feed(data, length);
    // Every byte is reported as consumed.
    return length;
  }
  void ended() {
    std::lock_guard lock(mu_);
    // finish runs under the lock before ended_ is raised and waiters are woken.
    demux_->finish();
    ended_ = true;
    cv_.notify_all();
  }
  // Lets the tuner deliver until the recording ends or the time is up.
  bool pass(decode::TunerFeed& tuner) {
    {
      // Clearing ended_ and resetting the demux lets every pass start from a clean state. This
      // happens under mu_ in case a late feed is still running.
      std::lock_guard lock(mu_);
      ended_ = false;
      demux_->reset();
    }
    // Each pass rereads the file from its start.
    tuner.seek(0);
    tuner.deliver(true);
    std::unique_lock lock(mu_);
    // The wait lasts at most kMaxReadMsPerPass. It returns true only if the end came in time.
    const bool done = cv_.wait_for(lock, std::chrono::milliseconds(kMaxReadMsPerPass), [&] { return ended_; });
    lock.unlock();
    // Delivery is switched off in both outcomes, so filters can change between passes while the
    // tuner is not feeding.
    tuner.deliver(false);
    return done;
  }

 private:
  // context is the Collector that registered the filter.
  static void onSection(void* context, uint16_t pid, uint32_t, const uint8_t* s, size_t n) {
    static_cast<Collector*>(context)->handle(pid, s, n);
  }
  void handle(uint16_t pid, const uint8_t* s, size_t n);

  Tables& tables_;
  ts::demux::SectionDemux* demux_;
  std::map<uint16_t, ts::demux::SectionFilter*> filters_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// Routes one complete section by PID and table id, and counts every parse failure in refused.
void Collector::handle(uint16_t pid, const uint8_t* s, size_t n) {
  if (n < 1) return;
  const uint8_t tid = s[0];
  Tables& t = tables_;
  // A PAT is accepted only on PID 0.
  if (pid == 0 && tid == 0x00) {
    PatInfo pat;
    if (!parsePat(s, n, pat)) ++t.refused;
    else if (!t.pat) t.pat = std::move(pat);
  } else if (tid == 0x02) {
    // A PMT is recognized by its table id alone, on whichever PMT PID was filtered.
    PmtInfo pmt;
    if (!parsePmt(s, n, pmt)) ++t.refused;
    else t.pmts.try_emplace(pmt.programNumber, std::move(pmt));
  } else if (pid == kPidNit && tid == kTableNitActual) {
    Nit nit;
    if (!parseNit(s, n, nit)) ++t.refused;
    else if (!t.nit) t.nit = std::move(nit);
  } else if (pid == kPidSdt && tid == kTableSdtActual) {
    Sdt sdt;
    if (!parseSdt(s, n, sdt)) {
      ++t.refused;
      return;
    }
    // Services merge across SDT sections, and the first entry for each service id is kept.
    if (!t.sdtTsid) t.sdtTsid = sdt.transportStreamId;
    for (auto& svc : sdt.services) t.sdt.try_emplace(svc.serviceId, std::move(svc));
  } else if ((pid == kPidEit || pid == kPidOneSegEit) &&
             (tid == kTableEitPfActual || (tid >= kTableEitScheduleFirst && tid <= kTableEitScheduleLast))) {
    // Sections repeat in the cycle: each (table, service, section, version) is read once.
    if (n < 8) return;
    // Bytes 3 and 4 of an EIT section hold the service id, byte 5 the version byte and byte 6 the
    // section number. These are shifted above the table id, and the lowest bit tells the
    // one-segment EIT PID apart.
    const uint64_t key = static_cast<uint64_t>(tid) << 40 | static_cast<uint64_t>(s[3]) << 32 |
                         static_cast<uint64_t>(s[4]) << 24 | static_cast<uint64_t>(s[5]) << 16 |
                         static_cast<uint64_t>(s[6]) << 8 | (pid == kPidOneSegEit ? 1 : 0);
    if (t.eitSectionsSeen.count(key)) return;
    Eit eit;
    if (!parseEit(s, n, eit)) {
      ++t.refused;
      return;
    }
    // The key is recorded only after a good parse, so a damaged copy is parsed again when it
    // repeats. Past 65536 keys nothing more is recorded, and repeats are parsed anew with
    // insert_or_assign overwriting the same events.
    if (t.eitSectionsSeen.size() < 65536) t.eitSectionsSeen.insert(key);
    auto& list = t.events[eit.serviceId];
    for (auto& e : eit.events) {
      // Events with no start time or with zero duration never reach the guide.
      if (!e.startUtc || e.durationSeconds == 0) continue;
      // At the cap, new event ids are dropped while known ids are still updated.
      if (list.size() >= kMaxEventsPerService && !list.count(e.eventId)) {
        ++t.eventsDropped;
        continue;
      }
      list.insert_or_assign(e.eventId, std::move(e));
    }
  } else if (pid == kPidTot && (tid == kTableTot || tid == kTableTdt)) {
    plat::FileTime utc = 0;
    if (!parseTimeTable(s, n, utc)) ++t.refused;
    else if (!t.firstTime) t.firstTime = utc;
  }
}

// These stream types are counted as audio.
bool isAudioType(uint8_t type) { return type == 0x03 || type == 0x04 || type == 0x0F || type == 0x11 || type == 0x81; }
// Component tags 0x30 to 0x37 and two single values are counted as captions.
bool isCaptionTag(int tag) { return (tag >= 0x30 && tag <= 0x37) || tag == 0x87 || tag == 0x88; }

// Radio and data services keep their kind on one segment too (the radio
// list); one-segment television is the partial-reception type.
uint32_t serviceTypeOf(uint8_t sdtType, bool oneSegment) {
  // When the SDT lacks a service, readMultiplex passes 0x01, which falls into the default
  // television case.
  switch (sdtType) {
    case 0x02: return zant::kServiceDigitalAudio;
    case 0xC0: return zant::kServiceData;
    default: return oneSegment ? zant::kServicePartialTv : zant::kServiceDigitalTv;
  }
}

// Letters are lowercased. Anything that is not exactly three letters falls back to "jpn": "JPN"
// gives "jpn", while "en" and "e1g" give "jpn".
std::string asciiLanguage(const std::string& code) {
  if (code.size() != 3) return "jpn";
  std::string out;
  for (char c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return "jpn";
    out.push_back(c);
  }
  return out;
}

// The result always has four upper-case digits; for example, 1024 gives u"0x0400".
std::u16string hex4(uint16_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::u16string s = u"0x";
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(static_cast<char16_t>(digits[(v >> shift) & 0xF]));
  return s;
}

// A UHF channel number 13..62 standing alone in a file name, or 0.
uint32_t channelFromName(const std::string& name) {
  // Only the stem is scanned, so digits in the extension never count. For example, "rec05_ch27.ts"
  // rejects 5 as out of range and returns 27.
  const std::string stem = std::filesystem::path(name).stem().string();
  for (size_t i = 0; i < stem.size();) {
    if (!std::isdigit(static_cast<unsigned char>(stem[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < stem.size() && std::isdigit(static_cast<unsigned char>(stem[j]))) ++j;
    // Runs of more than two digits are skipped whole, so "2024" never yields 20. stoul never sees
    // more than two digits.
    if (j - i <= 2) {
      const uint32_t ch = static_cast<uint32_t>(std::stoul(stem.substr(i, j - i)));
      if (ch >= 13 && ch <= 62) return ch;
    }
    i = j;
  }
  return 0;
}

}  // namespace

// why must not be null, while problems may be. The result is nullopt when the collector or tuner
// cannot be set up, when the file cannot be tuned, when no PAT is found, or when no program has a
// PMT.
std::optional<Multiplex> readMultiplex(const std::u16string& devicePath, std::vector<std::string>* problems,
                                       std::string* why) {
  const std::string name = plat::utf16ToUtf8(devicePath);
  // Each problem goes to debug output and, when problems is given, into it prefixed with the file
  // name.
  auto problem = [&](const std::string& text) {
    plat::debugPrintf("engine: broadcast: %s: %s\n", name.c_str(), text.c_str());
    if (problems) problems->push_back(name + ": " + text);
  };
  Tables tables;
  Collector collector(tables);
  if (!collector.ok()) {
    *why = "out of memory";
    return std::nullopt;
  }
  std::string error;
  // Both callbacks capture collector by reference. The tuner is declared after collector and reset
  // before the tables are read, so feeding has stopped while collector still exists.
  auto tuner = decode::TunerFeed::open([&](const uint8_t* d, size_t n) { return collector.feed(d, n); },
                                       [&] { collector.ended(); }, &error);
  if (!tuner) {
    *why = error;
    return std::nullopt;
  }
  if (plat::failed(tuner->tune(devicePath))) {
    *why = "the file tuner cannot read the file";
    return std::nullopt;
  }
  // First pass: PAT and the service information, with the one-segment PMT PIDs.
  const uint16_t siPids[] = {0x0000, kPidNit, kPidSdt, kPidEit, kPidTot, kPidOneSegEit};
  for (uint16_t pid : siPids) {
    collector.filter(pid);
    tuner->addPid(pid);
  }
  // The whole one-segment PMT PID range is filtered in the first pass, so those PMTs arrive
  // without a second pass.
  for (uint16_t pid = kOneSegPmtFirst; pid <= kOneSegPmtLast; ++pid) {
    collector.filter(pid);
    tuner->addPid(pid);
  }
  // A pass that times out still keeps whatever sections came in.
  if (!collector.pass(*tuner)) problem("read for longer than " + std::to_string(kMaxReadMsPerPass) + " ms; using what was read");
  if (!tables.pat) {
    *why = tables.refused ? "no valid program association table (damaged sections)" : "no program association table: not a transport stream";
    return std::nullopt;
  }
  // Second pass for PMTs on other PIDs.
  std::vector<uint16_t> missing;
  // Collects the PIDs of programs whose PMT has not arrived, each PID once even when programs
  // share it.
  for (auto [number, pid] : tables.pat->programs)
    if (!tables.pmts.count(number) && std::find(missing.begin(), missing.end(), pid) == missing.end()) missing.push_back(pid);
  if (!missing.empty()) {
    // The service-information PIDs are dropped, so the second pass feeds only the missing PMT
    // PIDs. A timeout in this pass is not reported.
    for (uint16_t pid : siPids) {
      tuner->removePid(pid);
      collector.unfilter(pid);
    }
    for (uint16_t pid : missing) {
      collector.filter(pid);
      tuner->addPid(pid);
    }
    collector.pass(*tuner);
  }
  tuner.reset();
  if (tables.refused) problem(std::to_string(tables.refused) + " damaged table sections ignored");
  if (tables.eventsDropped)
    problem(std::to_string(tables.eventsDropped) + " guide events beyond " + std::to_string(kMaxEventsPerService) +
            " per service ignored");

  Multiplex mux;
  mux.path = devicePath;
  mux.fileName = name;
  mux.transportStreamId = tables.pat->transportStreamId;
  mux.firstTimeUtc = tables.firstTime;
  const NitStream* entry = nullptr;
  if (tables.nit) {
    mux.networkId = tables.nit->networkId;
    mux.networkName = tables.nit->networkName;
    for (const auto& st : tables.nit->streams)
      if (st.transportStreamId == mux.transportStreamId) entry = &st;
    if (!entry && tables.nit->streams.size() == 1) entry = &tables.nit->streams.front();
  } else {
    problem("no network information table: frequency from the file name or order");
  }
  if (entry) {
    mux.originalNetworkId = entry->originalNetworkId;
    mux.remoteKey = entry->remoteKey;
    mux.tsName = entry->tsName;
    // A zero NIT frequency leaves frequencyFromNit false, so indexBroadcast falls back to the file
    // name or the next free channel.
    if (entry->frequencyKHz) {
      mux.frequencyKHz = entry->frequencyKHz;
      mux.frequencyFromNit = true;
    }
  }
  // When an SDT was seen but the NIT gave no original network id, the network id stands in.
  if (mux.originalNetworkId == 0 && tables.sdtTsid) mux.originalNetworkId = mux.networkId;
  if (tables.sdt.empty()) problem("no service description table: services named by number");

  for (auto [number, pmtPid] : tables.pat->programs) {
    if (mux.services.size() >= kMaxServicesPerMultiplex) {
      problem("more than " + std::to_string(kMaxServicesPerMultiplex) + " services; the rest ignored");
      break;
    }
    auto pmt = tables.pmts.find(number);
    if (pmt == tables.pmts.end()) {
      problem("service " + std::to_string(number) + " has no program map table; left out");
      continue;
    }
    auto info = std::make_shared<ChannelInfo>();
    info->networkId = mux.originalNetworkId ? mux.originalNetworkId : mux.networkId;
    info->transportStreamId = mux.transportStreamId;
    info->serviceId = number;
    info->multiplexPath = devicePath;
    info->pmtPid = pmtPid;
    // A service is one-segment if its PMT PID is in the one-segment range or the NIT entry lists
    // it as a partial service.
    info->oneSegment = (pmtPid >= kOneSegPmtFirst && pmtPid <= kOneSegPmtLast) ||
                       (entry && std::find(entry->partialServices.begin(), entry->partialServices.end(), number) !=
                                     entry->partialServices.end());
    auto sdt = tables.sdt.find(number);
    uint8_t sdtType = 0x01;
    if (sdt != tables.sdt.end()) {
      info->name = sdt->second.name;
      info->providerName = sdt->second.provider;
      info->scrambled = sdt->second.freeCaMode;
      sdtType = sdt->second.serviceType;
    }
    // For example, service 1024 with no name becomes u"Service 0x0400".
    if (info->name.empty()) info->name = u"Service " + hex4(number);
    if (info->providerName.empty()) info->providerName = mux.networkName;
    info->displayName = info->name;
    // A service counts as scrambled when either the SDT's free CA mode or the PMT's conditional
    // access says so.
    info->scrambled = info->scrambled || pmt->second.conditionalAccess;
    info->serviceType = serviceTypeOf(sdtType, info->oneSegment);
    info->remoteKey = mux.remoteKey;
    info->bandwidthKHz = 6000;
    info->signalLevel = kSignalLevel;
    for (const auto& es : pmt->second.streams) {
      if (info->streams.size() >= kMaxStreams) break;
      // A negative component tag on an audio stream becomes 0.
      if (isAudioType(es.streamType))
        info->streams.push_back({zant::kStreamAudio, asciiLanguage(es.language), u"",
                                 static_cast<uint32_t>(std::max(es.componentTag, 0))});
      else if (es.streamType == 0x06 && isCaptionTag(es.componentTag)) {
        info->streams.push_back({zant::kStreamSubtitle, asciiLanguage(es.language), u"",
                                 static_cast<uint32_t>(es.componentTag)});
        // Only the first caption stream's PID is kept.
        if (info->captionPid == 0) info->captionPid = es.pid;
      }
    }
    // The guide, in start order.
    std::vector<const EitEvent*> events;
    if (auto it = tables.events.find(number); it != tables.events.end())
      for (const auto& [id, e] : it->second) events.push_back(&e);
    // Events come from a map keyed by event id, so they are sorted by start here. Every startUtc
    // is set, because events without one were dropped in handle.
    std::sort(events.begin(), events.end(), [](const EitEvent* a, const EitEvent* b) { return *a->startUtc < *b->startUtc; });
    // guide and programmes are filled in the same loop, so entry i of each describes the same
    // event.
    for (const EitEvent* e : events) {
      GuideEvent g;
      g.eventId = e->eventId;
      g.startUtc = *e->startUtc;
      g.durationSeconds = e->durationSeconds;
      g.genre = e->genre;
      info->guide.push_back(g);
      ProgrammeTemplate p;
      p.title = e->title.substr(0, kMaxName);
      p.description = e->text;
      // The extended text is joined with a newline only when the main text is not empty.
      if (!e->extended.empty()) p.description += (p.description.empty() ? u"" : u"\n") + e->extended;
      if (p.description.size() > kMaxText) p.description.resize(kMaxText);
      // Minutes are never below 1: 45 s gives 1 and 5400 s gives 90.
      p.minutes = std::max<uint32_t>(1, e->durationSeconds / 60);
      p.minimumAge = e->minimumAge;
      info->programmes.push_back(std::move(p));
    }
    mux.services.push_back(std::move(info));
  }
  if (mux.services.empty()) {
    *why = "no service with a program map table";
    return std::nullopt;
  }
  return mux;
}

// A folder already reachable as a device path is used directly, and nullopt comes back if
// canonicalizing fails. Otherwise the folder becomes the \Broadcast mount in the process-wide path
// configuration, replacing any earlier folder mounted there.
std::optional<std::u16string> broadcastDevicePath(const std::string& hostFolder) {
  std::error_code ec;
  const std::filesystem::path host = std::filesystem::weakly_canonical(hostFolder, ec);
  if (ec) return std::nullopt;
  if (auto device = plat::toDevicePath(host)) return device;
  plat::PathConfig config = plat::currentPathConfig();
  std::erase_if(config.folders, [](const plat::FolderMount& m) { return m.deviceFolder == kBroadcastMount; });
  config.folders.push_back({kBroadcastMount, host});
  plat::configurePaths(config);
  return std::u16string(kBroadcastMount);
}

// Problems accumulate in index.problems, including those readMultiplex reports. A missing or
// unreachable folder gives an index with no multiplexes.
BroadcastIndex indexBroadcast(const std::string& hostFolder, plat::FileTime now, std::optional<int64_t> shift) {
  BroadcastIndex index;
  auto problem = [&](const std::string& text) {
    plat::debugPrintf("engine: broadcast: %s\n", text.c_str());
    index.problems.push_back(text);
  };
  std::error_code ec;
  if (!std::filesystem::is_directory(hostFolder, ec)) {
    problem(hostFolder + ": not a folder");
    return index;
  }
  const auto device = broadcastDevicePath(hostFolder);
  if (!device) {
    problem(hostFolder + ": cannot be reached");
    return index;
  }
  std::vector<std::string> names;
  // Listing stops at the first error, and entries that are not regular files are skipped.
  for (std::filesystem::directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  // Sorted names make the reading order, and with it the frequency claims, the same on every run.
  std::sort(names.begin(), names.end());
  if (names.empty()) problem(hostFolder + ": no recordings");

  std::vector<Multiplex> found;
  for (const std::string& name : names) {
    // The cap counts only recordings that were read successfully.
    if (found.size() >= kMaxMultiplexes) {
      problem("more than " + std::to_string(kMaxMultiplexes) + " recordings; the rest ignored");
      break;
    }
    std::string why;
    auto mux = readMultiplex(*device + u"\\" + plat::utf8ToUtf16(name), &index.problems, &why);
    if (!mux) {
      problem(name + ": " + why + "; skipped");
      continue;
    }
    // fileName is replaced by the bare name used in the messages below and by channelFromName.
    mux->fileName = name;
    found.push_back(std::move(*mux));
  }
  // Frequencies: the NIT's, then a channel in the name, then the next free channel.
  std::set<uint32_t> used;
  // The first claimant of a frequency wins. Later claimants are reported and left out of kept.
  auto claim = [&](Multiplex& m, uint32_t freq) {
    if (used.count(freq)) {
      problem(m.fileName + ": " + std::to_string(freq) + " kHz is already taken by another recording; skipped");
      return false;
    }
    used.insert(freq);
    m.frequencyKHz = freq;
    return true;
  };
  std::vector<Multiplex> kept;
  std::vector<Multiplex*> unplaced;
  for (auto& m : found)
    if (!m.frequencyFromNit) {
      // The channel in the name is used only when the NIT gave no frequency.
      if (uint32_t ch = channelFromName(m.fileName)) m.frequencyKHz = uhfFrequencyKHz(ch);
    }
  for (auto& m : found)
    if (m.frequencyKHz && claim(m, m.frequencyKHz)) kept.push_back(std::move(m));
  // next only moves forward, so each unplaced recording gets the lowest free channel above the
  // previous one's. For example, with 13 and 14 taken, the first one gets 15.
  uint32_t next = 13;
  for (auto& m : found) {
    if (m.frequencyKHz) continue;
    while (next <= 62 && used.count(uhfFrequencyKHz(next))) ++next;
    if (next > 62) {
      problem(m.fileName + ": no free UHF channel left; skipped");
      continue;
    }
    claim(m, uhfFrequencyKHz(next));
    kept.push_back(std::move(m));
  }
  // Replayed as live: one shift puts the earliest broadcast time on now.
  std::optional<plat::FileTime> earliest;
  for (const auto& m : kept)
    if (m.firstTimeUtc && (!earliest || *m.firstTimeUtc < *earliest)) earliest = m.firstTimeUtc;
  // An explicit shift wins. Otherwise the shift is now minus the earliest table time, which puts
  // the earliest recording at now.
  if (shift) index.shift = *shift;
  else if (earliest) index.shift = static_cast<int64_t>(now) - static_cast<int64_t>(*earliest);
  for (auto& m : kept) {
    m.physicalChannel = uhfChannelOf(m.frequencyKHz);
    for (auto& svc : m.services) {
      svc->frequencyKHz = m.frequencyKHz;
      svc->physicalChannel = m.physicalChannel;
      // The remote key is used when it is nonzero, and the physical channel otherwise.
      const uint32_t key = m.remoteKey ? m.remoteKey : m.physicalChannel;
      // With key 4, serviceId 0x0401 gives 40+1+1=42. A one-segment serviceId 0x0588 gives
      // 600+40+0+1=641.
      svc->serviceNumber = (svc->oneSegment ? 600 : 0) + key * 10 + (svc->serviceId & 7) + 1;
      // Without a table time the epoch is now. The guide starts move by the same shift as the
      // epoch.
      svc->liveEpochUtc = m.firstTimeUtc ? static_cast<plat::FileTime>(static_cast<int64_t>(*m.firstTimeUtc) + index.shift) : now;
      for (auto& g : svc->guide) g.startUtc = static_cast<plat::FileTime>(static_cast<int64_t>(g.startUtc) + index.shift);
    }
  }
  // The final list is ordered by frequency.
  std::sort(kept.begin(), kept.end(), [](const Multiplex& a, const Multiplex& b) { return a.frequencyKHz < b.frequencyKHz; });
  index.multiplexes = std::move(kept);
  return index;
}

// The table time is first moved by shift. With a loop length, whole loops are added so the result
// lands as close to now as possible, and a non-positive result becomes 0.
plat::FileTime broadcastTimeOf(plat::FileTime tableUtc, int64_t shift, uint64_t loopMs, plat::FileTime now) {
  int64_t t = static_cast<int64_t>(tableUtc) + shift;
  if (loopMs > 0) {
    const int64_t loop = static_cast<int64_t>(loopMs) * static_cast<int64_t>(plat::kFileTimePerMs);
    const int64_t ahead = static_cast<int64_t>(now) - t;
    // Whole loops, rounded to the nearest.
    const int64_t loops = ahead >= 0 ? (ahead + loop / 2) / loop : -((-ahead + loop / 2) / loop);
    t += loops * loop;
  }
  return t > 0 ? static_cast<plat::FileTime>(t) : 0;
}

}  // namespace zantsim::live
