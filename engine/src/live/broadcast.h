// A broadcast folder: one transport-stream recording per multiplex, played
// through the file tuner plug-in as if it were on air. Indexing reads each
// recording's own tables (PAT, PMT, NIT, SDT, EIT, TOT) through the tuner and
// makes the services a scan finds there.
//
// Frequencies: the NIT's terrestrial delivery system descriptor; otherwise a
// UHF channel number (13..62) in the file name ("ch27.ts", "27-news.ts");
// otherwise the next free UHF channel in name order. Of two recordings on one
// frequency the first by name is kept.
//
// Time: a recording is replayed as live, so its clock and guide are moved by
// one shift that puts the earliest TOT of the folder on the moment of
// indexing; a folder without a TOT keeps the times its EIT gives.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "world.h"

namespace zantsim::live {

struct Multiplex {
  std::u16string path;          // device path of the recording
  std::string fileName;         // for messages
  uint32_t frequencyKHz = 0;
  uint32_t physicalChannel = 0;
  bool frequencyFromNit = false;
  uint16_t transportStreamId = 0;
  uint16_t originalNetworkId = 0;
  uint16_t networkId = 0;
  std::u16string networkName;
  std::u16string tsName;
  uint8_t remoteKey = 0;
  std::optional<plat::FileTime> firstTimeUtc;  // first TOT/TDT of the recording, as broadcast
  std::vector<std::shared_ptr<ChannelInfo>> services;  // in PAT order
};

struct BroadcastIndex {
  std::vector<Multiplex> multiplexes;  // by frequency
  std::vector<std::string> problems;   // one line per file or table that could not be used
  int64_t shift = 0;                   // added to every broadcast time (100-ns units)
};

// Limits on what a recording may contribute.
inline constexpr size_t kMaxMultiplexes = 50;
inline constexpr size_t kMaxServicesPerMultiplex = 32;
inline constexpr size_t kMaxEventsPerService = 2048;
inline constexpr uint32_t kMaxReadMsPerPass = 3000;

// Reads one recording (device path). Returns nothing, with *why, when it holds
// no usable PAT.
std::optional<Multiplex> readMultiplex(const std::u16string& devicePath, std::vector<std::string>* problems,
                                       std::string* why);

// Indexes a folder (host path): every regular file in it, by name. `shift`
// given: used instead of one computed from the recordings' TOT.
BroadcastIndex indexBroadcast(const std::string& hostFolder, plat::FileTime now, std::optional<int64_t> shift = {});

// The broadcast's time from a TOT or TDT of a replayed recording: the
// table's time with the replay's shift, in the loop of the recording (of
// `loopMs`, 0 when not known) nearest to `now` (the recording repeats, and
// its tables with it; the broadcast's clock goes on). What the table says
// beyond that (a clock a few seconds off) is kept.
plat::FileTime broadcastTimeOf(plat::FileTime tableUtc, int64_t shift, uint64_t loopMs, plat::FileTime now);

// The device path under which the tuner reads a host folder (mounted as
// "\Broadcast" when it lies outside the device's folders).
std::optional<std::u16string> broadcastDevicePath(const std::string& hostFolder);

}  // namespace zantsim::live
