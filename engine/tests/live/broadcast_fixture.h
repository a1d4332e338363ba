// Broadcast folders for the live tests: multiplexes described here, written
// by tools/broadcastgen.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broadcastgen.h"

namespace enginetest {

// A service described for the generator: PIDs follow the one-segment layout.
inline broadcastgen::Service oneSegService(uint16_t id, const std::string& name, int index) {
  // Each index moves the PMT PID by 1 and the video and audio PIDs by 0x10, so services of one
  // multiplex get distinct PIDs; index 1 gives video 0x0191 and audio 0x0193.
  broadcastgen::Service s;
  s.id = id;
  s.name = name;
  s.provider = "Tunora Test";
  s.oneSegment = true;
  s.pmtPid = static_cast<uint16_t>(0x1FC8 + index);
  s.videoPid = static_cast<uint16_t>(0x0181 + index * 0x10);
  s.audioPid = static_cast<uint16_t>(0x0183 + index * 0x10);
  return s;
}

inline broadcastgen::Service fullSegService(uint16_t id, const std::string& name, int index) {
  // Keeps the one-segment video and audio PIDs but takes its PMT PID from another base.
  broadcastgen::Service s = oneSegService(id, name, index);
  s.oneSegment = false;
  s.pmtPid = static_cast<uint16_t>(0x0101 + index);
  return s;
}

// All three network and stream ids take tsid; uhfChannel 0 leaves the frequency at 0, the form the
// tests use for a NIT without a delivery frequency.
inline broadcastgen::Multiplex multiplex(uint16_t tsid, const std::string& network, uint8_t key, int uhfChannel) {
  broadcastgen::Multiplex m;
  m.transportStreamId = tsid;
  m.originalNetworkId = tsid;
  m.networkId = tsid;
  m.networkName = network;
  m.tsName = network;
  m.remoteKey = key;
  m.frequency = uhfChannel ? broadcastgen::uhfFrequencyValue(uhfChannel) : 0;
  return m;
}

// Creates missing parent folders; empty bytes give an empty file.
inline void writeFile(const std::filesystem::path& path, const tsgen::Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeMultiplex(const std::filesystem::path& path, const broadcastgen::Multiplex& m) {
  std::string error;
  const tsgen::Bytes bytes = broadcastgen::buildMultiplex(m, error);
  // On a generator failure the helper returns with its error as the message and no file is
  // written.
  ASSERT_FALSE(bytes.empty()) << error;
  writeFile(path, bytes);
}

}  // namespace enginetest
