// Test streams made at test time: elementary streams by the ffmpeg program,
// remultiplexed by the project's stream generator (tools/tsgen) behind our
// own PAT and PMT, written below a private device root.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/paths.h"
#include "plat/text.h"
#include "tsgen.h"

namespace enginetest {

struct MediaSpec {
  double seconds = 2.0;
  // "h264" (one-segment: 320x240, 15 fps, baseline), "mpeg2", or "" for none.
  std::string video = "h264";
  // "aac", "mp2", "ac3", or "" for none.
  std::string audio = "aac";
  std::string videoSource = "testsrc=size=320x240:rate=15";
  std::string audioSource = "sine=frequency=1000:sample_rate=48000";
  // A second audio stream (language "eng") after the first ("jpn"); none when empty.
  std::string secondAudioSource;
  int gop = 8;               // 0.5 s at 15 fps
  uint8_t audioStreamType = 0;  // 0: the usual type of the codec
};

inline constexpr uint16_t kVideoPid = 0x0111;
inline constexpr uint16_t kAudioPid = 0x0112;
inline constexpr uint16_t kSecondAudioPid = 0x0113;
inline constexpr uint16_t kPmtPid = 0x01F0;

// Makes the transport stream; an empty result (with a test failure) when
// ffmpeg is missing or fails.
inline tsgen::Bytes makeStream(const MediaSpec& spec, const std::filesystem::path& work) {
  namespace fs = std::filesystem;
  fs::create_directories(work);
  static int counter = 0;
  const fs::path raw = work / ("raw_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".ts");
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y";
  if (!spec.video.empty()) cmd += " -f lavfi -i \"" + spec.videoSource + "\"";
  if (!spec.audio.empty()) cmd += " -f lavfi -i \"" + spec.audioSource + "\"";
  const bool second = !spec.audio.empty() && !spec.secondAudioSource.empty() && !spec.video.empty();
  if (second) cmd += " -f lavfi -i \"" + spec.secondAudioSource + "\" -map 0:v -map 1:a -map 2:a";
  cmd += " -t " + std::to_string(spec.seconds);
  if (spec.video == "h264")
    cmd += " -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -g " + std::to_string(spec.gop);
  else if (spec.video == "mpeg2")
    cmd += " -c:v mpeg2video -pix_fmt yuv420p -b:v 2M -g " + std::to_string(spec.gop);
  if (spec.audio == "aac") cmd += " -c:a aac -b:a 96k -ac 2";
  else if (spec.audio == "mp2") cmd += " -c:a mp2 -b:a 192k -ac 2";
  else if (spec.audio == "ac3") cmd += " -c:a ac3 -b:a 192k -ac 2";
  cmd += " -f mpegts -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x100 \"" + raw.string() + "\" >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "ffmpeg failed: " << cmd;
    return {};
  }
  std::ifstream in(raw, std::ios::binary);
  tsgen::Bytes ffmpegTs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(raw);

  // ffmpeg's first stream is on 0x100, the second on 0x101.
  std::vector<tsgen::PmtStream> streams;
  tsgen::MuxPlan plan;
  uint16_t pcr = kVideoPid;
  uint8_t audioType = spec.audioStreamType;
  if (audioType == 0) audioType = spec.audio == "mp2" ? 0x03 : spec.audio == "ac3" ? 0x81 : 0x0F;
  if (!spec.video.empty()) {
    streams.push_back({static_cast<uint8_t>(spec.video == "h264" ? 0x1B : 0x02), kVideoPid, {}});
    plan.videoPid = kVideoPid;
    plan.audioPid = kAudioPid;
    if (!spec.audio.empty()) streams.push_back({audioType, kAudioPid, {tsgen::iso639LanguageDescriptor("jpn", 0)}});
    if (second) {
      streams.push_back({audioType, kSecondAudioPid, {tsgen::iso639LanguageDescriptor("eng", 0)}});
      plan.secondAudioPid = kSecondAudioPid;
    }
  } else {
    // Audio alone is ffmpeg's first stream.
    plan.videoPid = kAudioPid;
    pcr = kAudioPid;
    streams.push_back({audioType, kAudioPid, {}});
  }
  plan.tablesEveryPackets = 40;
  plan.tableCycle = {{0x0000, tsgen::makePat(0x7FE0, {{1, kPmtPid}})},
                     {kPmtPid, tsgen::makePmt(1, pcr, {}, streams)}};
  tsgen::TsWriter writer;
  std::string error;
  if (!tsgen::muxMedia(ffmpegTs, plan, writer, error)) {
    ADD_FAILURE() << error;
    return {};
  }
  return writer.take();
}

// Writes bytes below the device root; returns the device path.
inline std::u16string writeMedia(const std::filesystem::path& root, const std::string& name, const tsgen::Bytes& bytes) {
  std::filesystem::create_directories(root / "media");
  std::ofstream(root / "media" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return u"\\media\\" + plat::utf8ToUtf16(name);
}

// A private device root for one test.
inline std::filesystem::path makeDeviceRoot(const std::string& prefix) {
  const auto root = std::filesystem::temp_directory_path() /
                    (prefix + "-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  plat::PathConfig cfg;
  cfg.deviceRoot = root;
  cfg.programDir = root / "program";
  plat::configurePaths(cfg);
  return root;
}

}  // namespace enginetest
