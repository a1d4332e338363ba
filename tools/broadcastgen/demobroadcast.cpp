// demobroadcast: writes the demo broadcast, a folder of three multiplexes
// (about eight services) that the player's broadcast tuner plays as live
// television: test cards and tones that differ per service with the
// service's name drawn in the picture, a day of programme guide, captions on
// two services, an emergency alarm that starts and ends, the time table; one
// radio service and one scrambled service.
//
//   demobroadcast OUTPUT_FOLDER [--seconds N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "broadcastgen.h"

namespace {

namespace fs = std::filesystem;
using broadcastgen::Caption;
using broadcastgen::Event;
using broadcastgen::Multiplex;
using broadcastgen::Service;

// One service of a multiplex. A radio service gets no video PID. A fullSegment service is not
// one-segment and takes its PMT PID from 0x0101 instead of 0x1FC8.
struct ServicePlan {
  uint16_t id;
  const char* name;    // as the SDT carries it
  const char* label;   // drawn in the picture
  int toneHz;
  bool radio;
  bool scrambled;
  bool captions;
  bool fullSegment;
};

// One output file. tsid is used as the TS, original network and network id, and network as the
// network name, TS name and provider. key serves as the remote key and the first guide seed, and
// uhf gives the frequency value. alarm puts one alarm on the first service.
struct MultiplexPlan {
  const char* file;
  uint16_t tsid;
  const char* network;
  uint8_t key;
  int uhf;
  std::vector<ServicePlan> services;
  bool alarm;
};

// Twelve title and text pairs that the guide cycles through by seed.
const char* const kTitles[][2] = {
    {"おはようニュース", "朝のニュースと天気"},       {"ワイドショー", "話題を詳しく"},
    {"料理の時間", "季節の一品"},                     {"昼のニュース", "正午のニュース"},
    {"ドラマ再放送", "第3話"},                        {"子ども番組", "うたとおはなし"},
    {"夕方ニュース", "地域の話題"},                   {"クイズ番組", "三択クイズ"},
    {"ゴールデン映画", "名作映画をノーカットで"},     {"スポーツ", "今日の試合結果"},
    {"深夜の音楽", "ライブ映像"},                     {"通販", "おすすめ商品"},
};

// Fills 04:00 to 04:00 the next day with programmes whose lengths come from the seed. Each service
// gets the next seed, so neighbouring schedules are shifted. Event ids start at 0x1000 plus the
// service id's low byte times 0x40.
std::vector<Event> aDayOfGuide(uint16_t serviceId, const tsgen::UtcTime& day, int seed) {
  std::vector<Event> events;
  // From 04:00 to 04:00 the next day, 30 to 90 minute programmes.
  int minute = 4 * 60;
  uint16_t id = static_cast<uint16_t>(0x1000 + (serviceId & 0xFF) * 0x40);
  int n = seed;
  while (minute < 28 * 60) {
    // Gives 30, 60 or 90 minutes; for n = 1, (7 + 3) % 3 = 1 gives 60.
    const int length = 30 * (1 + (n * 7 + 3) % 3);
    Event e;
    e.id = id++;
    e.start = day;
    // Minutes carry into the day, so minute 1500 becomes 01:00 of day + 1.
    e.start.day += minute / 1440;
    e.start.hour = minute / 60 % 24;
    e.start.minute = minute % 60;
    e.start.second = 0;
    e.seconds = length * 60;
    const auto& t = kTitles[n % 12];
    e.title = t[0];
    e.text = t[1];
    // The title index times 0x10 gives values from 0x00 to 0xB0.
    e.genre = (n % 12) * 0x10 % 0xC0;
    e.minimumAge = (n % 12 == 8) ? 12 : 0;  // the evening film is rated
    if (n % 3 == 0) e.extended = "出演: テスト太郎、テスト花子";
    events.push_back(e);
    minute += length;
    ++n;
  }
  return events;
}

std::vector<Caption> captionsFor(const std::string& label, double seconds) {
  std::vector<Caption> out;
  int line = 1;
  // Adds a caption every 3 s from 1 s, each cleared 2.5 s later by an empty one. With 30 s the
  // last caption starts at 28 s.
  for (double t = 1.0; t < seconds; t += 3.0) {
    out.push_back({t, label + " 字幕 " + std::to_string(line++)});
    out.push_back({t + 2.5, ""});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demobroadcast OUTPUT_FOLDER [--seconds N]\n");
    return 2;
  }
  const fs::path out = argv[1];
  double seconds = 30;
  // Reads options in pairs. Only --seconds is acted on, and a lone trailing argument is ignored.
  // atof returns 0 for non-numbers, which the range check rejects.
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
  if (seconds < 4 || seconds > 600) {
    std::fprintf(stderr, "demobroadcast: --seconds must be 4..600\n");
    return 2;
  }
  if (!tsgen::ffmpegAvailable()) {
    std::fprintf(stderr, "demobroadcast: the ffmpeg program is needed\n");
    return 1;
  }
  const tsgen::UtcTime onAir{2026, 12, 1, 19, 58, 0};  // JST: the evening news is on
  const tsgen::UtcTime day{2026, 12, 1, 0, 0, 0};
  const std::vector<MultiplexPlan> plans = {
      {"ch27-tunora.ts", 0x7FE0, "Tunora総合", 1, 27,
       {{0x0588, "Tunora総合1", "Tunora Sogo 1  011", 440, false, false, true, false},
        {0x0589, "Tunoraラジオ", "", 660, true, false, false, false},
        {0x0400, "Tunora総合HD", "Tunora Sogo HD  012", 550, false, false, false, true}},
       false},
      {"ch25-minato.ts", 0x7FE1, "みなとテレビ", 4, 25,
       {{0x05A8, "みなとテレビ", "Minato TV  041", 523, false, false, true, false},
        {0x05A9, "みなとテレビ2", "Minato TV 2  042", 587, false, false, false, false},
        {0x05AA, "みなとペイ", "Minato Pay  043", 698, false, true, false, false}},
       false},
      {"ch21-sakura.ts", 0x7FE2, "さくら放送", 8, 21,
       {{0x05C8, "さくら放送", "Sakura  081", 784, false, false, false, false},
        {0x05C9, "さくら放送2", "Sakura 2  082", 880, false, false, false, false}},
       true},
  };
  std::error_code ec;
  fs::create_directories(out, ec);
  const fs::path work = out / ".work";
  size_t total = 0;
  for (const auto& plan : plans) {
    Multiplex m;
    m.transportStreamId = plan.tsid;
    m.originalNetworkId = plan.tsid;
    m.networkId = plan.tsid;
    m.networkName = plan.network;
    m.tsName = plan.network;
    m.remoteKey = plan.key;
    m.frequency = broadcastgen::uhfFrequencyValue(plan.uhf);
    m.tot = onAir;
    m.seconds = seconds;
    int index = 0;
    int seed = plan.key;
    for (const auto& sp : plan.services) {
      Service s;
      s.id = sp.id;
      s.name = sp.name;
      s.provider = plan.network;
      s.sdtType = sp.radio ? 0x02 : 0x01;
      s.oneSegment = !sp.fullSegment;
      s.scrambled = sp.scrambled;
      // PIDs come from the service's index in its plan. The second one-segment service gets PMT
      // 0x1FC9, video 0x0191 and audio 0x0193.
      s.pmtPid = sp.fullSegment ? static_cast<uint16_t>(0x0101 + index) : static_cast<uint16_t>(0x1FC8 + index);
      s.videoPid = sp.radio ? 0 : static_cast<uint16_t>(0x0181 + index * 0x10);
      s.audioPid = static_cast<uint16_t>(0x0183 + index * 0x10);
      if (sp.captions) {
        s.captionPid = static_cast<uint16_t>(0x0130 + index);
        s.captions = captionsFor(sp.label, seconds);
      }
      s.events = aDayOfGuide(sp.id, day, seed++);
      std::string error;
      std::fprintf(stderr, "demobroadcast: %s ...\n", sp.label[0] ? sp.label : sp.name);
      // Makes media at the full length with a key frame every 30 frames; the first failure ends
      // the program.
      if (!broadcastgen::makeServiceMedia(seconds, sp.label, sp.toneHz, !sp.radio, 30, work.string(), s.media, error)) {
        std::fprintf(stderr, "demobroadcast: %s\n", error.c_str());
        return 1;
      }
      m.services.push_back(std::move(s));
      ++index;
    }
    // The alarm covers the middle third of the length, on the multiplex's first service, with two
    // area codes.
    if (plan.alarm) m.alarms.push_back({plan.services.front().id, seconds / 3, seconds * 2 / 3, 0, {2732, 1388}});
    std::string error;
    const tsgen::Bytes bytes = broadcastgen::buildMultiplex(m, error);
    if (bytes.empty()) {
      std::fprintf(stderr, "demobroadcast: %s\n", error.c_str());
      return 1;
    }
    const fs::path file = out / plan.file;
    // Writes to a .part file and then renames it, so the final name appears only once the file is
    // written. Only the rename is checked.
    const fs::path temp = out / (std::string(plan.file) + ".part");
    std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::rename(temp, file, ec);
    if (ec) {
      std::fprintf(stderr, "demobroadcast: cannot write %s\n", file.c_str());
      return 1;
    }
    total += bytes.size();
    std::printf("%s  %zu bytes\n", file.c_str(), bytes.size());
  }
  // Reached only after all multiplexes succeed; the early returns leave the work folder in place.
  fs::remove_all(work, ec);
  std::printf("demo broadcast: %zu bytes in %zu multiplexes\n", total, plans.size());
  return 0;
}
