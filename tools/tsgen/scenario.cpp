/*
 * Turns scenario text into a transport stream in two passes. readCommands first splits each line
 * into a Command: a word plus key=value fields, with bare values filed under a key chosen by the
 * word. Scenario::run then executes the commands in order against one TsWriter. The parsing
 * helpers throw ScenarioError through fail, tagged with the command's line and word, so the first
 * bad line stops the run and no stream is returned. Table commands write their section and also
 * append it to a cycle that repeat and ffmpeg write again, and the stream size is checked against
 * the optional byte limit inside the looping commands and after every command.
 */
#include "scenario.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tsgen {

namespace {

// One scenario line after tokenizing; fields is a multimap because keys such as program=, stream=,
// service= and target= may appear more than once.
struct Command {
  // Counts every input line, blank and comment lines included, so error messages match the file's
  // own line numbers.
  int line = 0;
  std::string word;
  std::multimap<std::string, std::string> fields;
};

// Every scenario error passes through here, giving the "line N (word): message" form the tests
// match.
[[noreturn]] void fail(const Command& c, const std::string& message) {
  throw ScenarioError("line " + std::to_string(c.line) + " (" + c.word + "): " + message);
}

// Splits on space, tab and CR outside quotes. A double quote toggles quoting and is dropped, so
// a="x y" gives the token a=x y, and '#' outside quotes ends the line. The any flag lets "" yield
// an empty token while runs of spaces yield none. An unclosed quote keeps the rest of the line in
// one token.
std::vector<std::string> tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  bool any = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && ch == '#') {
      break;
    } else if (!quoted && (ch == ' ' || ch == '\t' || ch == '\r')) {
      if (any) tokens.push_back(current);
      current.clear();
      any = false;
    } else {
      current += ch;
      any = true;
    }
  }
  if (any) tokens.push_back(current);
  return tokens;
}

// Base 0 lets stoull take decimal, 0x hex or leading-0 octal. Both the tail check and the max
// check fail the line: '12abc' stops at used=2, and '0x10000' against max 0xFFFF gives 65536 >
// max. invalid_argument and out_of_range derive from logic_error and get the same message, while
// the ScenarioError thrown inside the try is a runtime_error and passes through the handler.
uint64_t number(const Command& c, const std::string& text, uint64_t max) {
  try {
    size_t used = 0;
    const uint64_t v = std::stoull(text, &used, 0);
    if (used != text.size() || v > max) fail(c, "bad number '" + text + "'");
    return v;
  } catch (const std::logic_error&) {
    fail(c, "bad number '" + text + "'");
  }
}

// Same whole-text rule for floating values; stod accepts 'nan' and 'inf' entirely, so range checks
// are left to the caller.
double decimal(const Command& c, const std::string& text) {
  try {
    size_t used = 0;
    const double v = std::stod(text, &used);
    if (used != text.size()) fail(c, "bad number '" + text + "'");
    return v;
  } catch (const std::logic_error&) {
    fail(c, "bad number '" + text + "'");
  }
}

// A present key wins over the fallback. A fallback of "" still counts as given, so only a null
// fallback makes the key required. With a repeated key a single occurrence is returned; all()
// gives every one.
std::string field(const Command& c, const std::string& key, const char* fallback = nullptr) {
  auto it = c.fields.find(key);
  if (it != c.fields.end()) return it->second;
  if (fallback != nullptr) return fallback;
  fail(c, "missing " + key + "=");
}

// The fallback is text, so it goes through the same parsing and max check as a value from the
// scenario.
uint64_t num(const Command& c, const std::string& key, uint64_t max, const char* fallback = nullptr) {
  return number(c, field(c, key, fallback), max);
}

std::vector<std::string> all(const Command& c, const std::string& key) {
  std::vector<std::string> values;
  auto [first, last] = c.fields.equal_range(key);
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

// getline drops a trailing empty piece: 'a:' gives one part and '' gives none, while 'a::b' gives
// three. Callers count the parts to reject malformed fields.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// desc=TAG/LENGTH: a descriptor of any tag whose body is LENGTH counting bytes.
tsgen::Descriptor anyDescriptor(const Command& c, const std::string& text) {
  const auto parts = split(text, '/');
  if (parts.size() != 2) fail(c, "desc=TAG/LENGTH");
  // Tag and length are each capped at 0xFF. The body is the bytes 0, 1, ..., LENGTH-1, so 9/3
  // gives tag 9 with body 00 01 02.
  tsgen::Descriptor d{static_cast<uint8_t>(number(c, parts[0], 0xFF)), {}};
  const size_t length = number(c, parts[1], 0xFF);
  for (size_t i = 0; i < length; ++i) d.body.push_back(static_cast<uint8_t>(i));
  return d;
}

tsgen::UtcTime time(const Command& c, const std::string& key) {
  const std::string t = field(c, key);
  tsgen::UtcTime u{};
  char tail;
  // sscanf must fill all six numbers plus one more character, and that character must be Z. A
  // value without the T part stops after three numbers and fails.
  if (std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d%c", &u.year, &u.month, &u.day, &u.hour, &u.minute, &u.second,
                  &tail) != 7 ||
      tail != 'Z') {
    fail(c, "time must be YYYY-MM-DDTHH:MM:SSZ");
  }
  return u;
}

std::array<uint8_t, 4> address(const Command& c, const std::string& text) {
  // parseIpv4 reports failure with an empty optional, which becomes a line error here.
  auto a = tsgen::parseIpv4(text);
  if (!a) fail(c, "bad IPv4 address '" + text + "'");
  return *a;
}

// Executes commands against a single writer. It keeps the padding byte so the writer can be
// rebuilt, and the list of table sections for repeat and ffmpeg.
class Scenario {
 public:
  explicit Scenario(const ScenarioOptions& options) : options_(options) {}

  void run(const std::vector<Command>& commands) {
    for (const auto& c : commands) {
      // Packet size and padding both rebuild the writer, so they are refused once any byte has
      // been written. Each keeps the other's current value: padding 0x47 after packet_size 204
      // gives a 204-byte writer padded with 0x47.
      if (c.word == "packet_size" || c.word == "padding") {
        if (writer_.bytes().size() > 0) fail(c, "must come before any packet");
        const size_t size = c.word == "packet_size" ? num(c, "size", 204) : writer_.packetSize();
        const uint8_t pad = c.word == "padding" ? static_cast<uint8_t>(num(c, "byte", 255)) : padding_;
        padding_ = pad;
        // num has already capped size at 204; this check narrows it to the three allowed lengths.
        if (size != 188 && size != 192 && size != 204) fail(c, "packet size is 188, 192 or 204");
        writer_ = tsgen::TsWriter(size, padding_);
      } else if (c.word == "pat") {
        std::vector<tsgen::PatProgram> programs;
        // Each program=NUMBER:PID adds one PAT entry in the order given; the PAT is written on PID
        // 0.
        for (const auto& p : all(c, "program")) {
          auto parts = split(p, ':');
          if (parts.size() != 2) fail(c, "program=NUMBER:PID");
          programs.push_back({static_cast<uint16_t>(number(c, parts[0], 0xFFFF)),
                              static_cast<uint16_t>(number(c, parts[1], 0x1FFF))});
        }
        table(0, tsgen::makePat(static_cast<uint16_t>(num(c, "tsid", 0xFFFF)), programs));
      } else if (c.word == "pmt") {
        std::vector<tsgen::Descriptor> programDescriptors;
        for (const auto& d : all(c, "desc")) programDescriptors.push_back(anyDescriptor(c, d));
        std::vector<tsgen::PmtStream> streams;
        for (const auto& s : all(c, "stream")) {
          auto parts = split(s, ':');
          // Past TYPE:PID, each colon-separated option adds one descriptor to that stream in the
          // order given; an unknown option key fails the line.
          if (parts.size() < 2) fail(c, "stream=TYPE:PID[:ctag=N][:platform=ID][:lang=xxx][:desc=TAG/LENGTH]");
          tsgen::PmtStream st{static_cast<uint8_t>(number(c, parts[0], 0xFF)),
                              static_cast<uint16_t>(number(c, parts[1], 0x1FFF)), {}};
          for (size_t i = 2; i < parts.size(); ++i) {
            auto kv = split(parts[i], '=');
            if (kv.size() != 2) fail(c, "stream option '" + parts[i] + "'");
            if (kv[0] == "ctag") {
              st.descriptors.push_back(tsgen::streamIdentifierDescriptor(static_cast<uint8_t>(number(c, kv[1], 0xFF))));
            } else if (kv[0] == "platform") {
              // platform= builds a data broadcast descriptor with one entry holding the 24-bit ID
              // and the fixed values 1 and 0.
              st.descriptors.push_back(tsgen::dataBroadcastIdIpMacDescriptor(
                  {{static_cast<uint32_t>(number(c, kv[1], 0xFFFFFF)), 1, 0}}));
            } else if (kv[0] == "lang") {
              st.descriptors.push_back(tsgen::iso639LanguageDescriptor(kv[1], 0));
            } else if (kv[0] == "desc") {
              st.descriptors.push_back(anyDescriptor(c, kv[1]));
            } else {
              fail(c, "stream option '" + kv[0] + "'");
            }
          }
          streams.push_back(st);
        }
        // The PMT PID, program number and PCR PID are required; like every table, the PMT joins
        // the cycle.
        table(static_cast<uint16_t>(num(c, "pid", 0x1FFF)),
              tsgen::makePmt(static_cast<uint16_t>(num(c, "program", 0xFFFF)),
                             static_cast<uint16_t>(num(c, "pcr", 0x1FFF)), programDescriptors, streams));
      } else if (c.word == "sdt") {
        std::vector<tsgen::SdtService> services;
        for (const auto& s : all(c, "service")) {
          auto parts = split(s, ':');
          if (parts.size() != 2) fail(c, "service=ID:NAME");
          // Every service gets type 0x01 and the line's single provider= value, which is empty
          // when absent.
          services.push_back({static_cast<uint16_t>(number(c, parts[0], 0xFFFF)), 0x01, field(c, "provider", ""),
                              parts[1]});
        }
        table(0x11, tsgen::makeSdt(static_cast<uint16_t>(num(c, "tsid", 0xFFFF)),
                                   static_cast<uint16_t>(num(c, "onid", 0xFFFF)), services));
      } else if (c.word == "nit") {
        // The NIT, on PID 0x10, lists one transport stream: the tsid/onid pair of this line.
        table(0x10, tsgen::makeNit(static_cast<uint16_t>(num(c, "network", 0xFFFF)), field(c, "name", ""),
                                   {{static_cast<uint16_t>(num(c, "tsid", 0xFFFF)),
                                     static_cast<uint16_t>(num(c, "onid", 0xFFFF))}}));
      } else if (c.word == "eit") {
        // One event per line, written on PID 0x12. event defaults to 1, duration is capped at
        // 86399, and name and text may be empty.
        table(0x12, tsgen::makeEit(static_cast<uint16_t>(num(c, "service", 0xFFFF)),
                                   static_cast<uint16_t>(num(c, "tsid", 0xFFFF)),
                                   static_cast<uint16_t>(num(c, "onid", 0xFFFF)),
                                   {{static_cast<uint16_t>(num(c, "event", 0xFFFF, "1")), time(c, "start"),
                                     static_cast<int>(num(c, "duration", 86399)), field(c, "name", ""),
                                     field(c, "text", "")}}));
      } else if (c.word == "int") {
        std::vector<tsgen::Descriptor> platform;
        // Platform name and provider descriptors are added only when their keys are present, each
        // with the language code "jpn".
        if (c.fields.count("name")) platform.push_back(tsgen::platformNameDescriptor("jpn", field(c, "name")));
        if (c.fields.count("provider")) {
          platform.push_back(tsgen::platformProviderNameDescriptor("jpn", field(c, "provider")));
        }
        std::vector<tsgen::IntLoopPair> pairs;
        for (const auto& t : all(c, "target")) {
          // target=IP:SERVICE:CTAG
          auto parts = split(t, ':');
          if (parts.size() != 3) fail(c, "target=IP:SERVICE_ID:COMPONENT_TAG");
          // Each target pairs a target IP descriptor (mask 0xFFFFFFFF, one address) with a stream
          // location descriptor carrying the given service ID and component tag.
          pairs.push_back({{tsgen::targetIpAddressDescriptor(0xFFFFFFFF, {address(c, parts[0])})},
                           {tsgen::streamLocationDescriptor(1, 1, 1, static_cast<uint16_t>(number(c, parts[1], 0xFFFF)),
                                                            static_cast<uint8_t>(number(c, parts[2], 0xFF)))}});
        }
        table(static_cast<uint16_t>(num(c, "pid", 0x1FFF)),
              tsgen::makeInt(static_cast<uint32_t>(num(c, "platform", 0xFFFFFF)), 1, 0, platform, pairs));
      } else if (c.word == "tdt") {
        table(static_cast<uint16_t>(num(c, "pid", 0x1FFF, "0x14")), tsgen::makeTdt(time(c, "time")));
      } else if (c.word == "tot") {
        // offset is read as 0..0xFFFF and polarity '-' negates it. The same signed value fills
        // both offset slots of the one local time offset entry, alongside the time= value, with
        // country defaulting to JPN.
        const int offset = static_cast<int>(static_cast<int64_t>(number(c, field(c, "offset", "0"), 0xFFFF)));
        const bool negative = field(c, "polarity", "+") == "-";
        table(static_cast<uint16_t>(num(c, "pid", 0x1FFF, "0x14")),
              tsgen::makeTot(time(c, "time"), {tsgen::localTimeOffsetDescriptor(
                                                  {{field(c, "country", "JPN"), 0, negative ? -offset : offset,
                                                    time(c, "time"), negative ? -offset : offset}})}));
      } else if (c.word == "mpe") {
        auto dst = split(field(c, "dst"), ':');
        auto src = split(field(c, "src", "10.0.0.1:1000"), ':');
        if (dst.size() != 2 || src.size() != 2) fail(c, "dst=IP:PORT src=IP:PORT");
        const auto d = address(c, dst[0]);
        const std::string text = field(c, "payload", "hello");
        const Bytes datagram = tsgen::makeIpv4Udp(address(c, src[0]), d, static_cast<uint16_t>(number(c, src[1], 0xFFFF)),
                                                  static_cast<uint16_t>(number(c, dst[1], 0xFFFF)),
                                                  Bytes(text.begin(), text.end()));
        // The cap applies to the built datagram returned by makeIpv4Udp, not to payload= alone.
        if (datagram.size() > 1600) fail(c, "datagram above 1600 bytes");
        const uint64_t count = num(c, "count", 1000000, "1");
        // Each of the count sections is checked against the limit as it is written. Under a small
        // limit, count=1000000 therefore fails after a few sections. These sections do not join
        // the cycle.
        for (uint64_t i = 0; i < count; ++i) {
          writer_.writeSection(static_cast<uint16_t>(num(c, "pid", 0x1FFF)),
                               tsgen::makeMpeSection(tsgen::multicastMac(d), datagram));
          budget(c);
        }
      } else if (c.word == "pcr") {
        // PCR bases are 33-bit: start and step are capped at 2^33-1 and each value wraps mod 2^33.
        // start=100 step=3600 gives 100, 3700, 7300. Only the first packet carries the
        // discontinuity flag.
        const uint64_t start = num(c, "start", (1ull << 33) - 1);
        const uint64_t step = num(c, "step", (1ull << 33) - 1, "3600");
        const uint64_t count = num(c, "count", 1000000, "1");
        const bool discontinuity = num(c, "discontinuity", 1, "0") != 0;
        for (uint64_t i = 0; i < count; ++i) {
          writer_.writePcrPacket(static_cast<uint16_t>(num(c, "pid", 0x1FFF)), (start + i * step) % (1ull << 33), 0,
                                 discontinuity && i == 0);
          budget(c);
        }
      } else if (c.word == "adaptation") {
        // A payload packet whose adaptation field is `length` bytes of stuffing.
        const std::string text = field(c, "payload", "");
        // length is capped at 182, and start= is 0 or 1, passed on as a flag.
        writer_.writePayloadWithAdaptation(static_cast<uint16_t>(num(c, "pid", 0x1FFF)), num(c, "length", 182),
                                           Bytes(text.begin(), text.end()), num(c, "start", 1, "0") != 0);
      } else if (c.word == "null") {
        // null needs a count (a bare value works). Packets are written one at a time so the limit
        // is checked per packet.
        const uint64_t count = num(c, "count", 1000000);
        for (uint64_t i = 0; i < count; ++i) {
          writer_.writeNullPackets(1);
          budget(c);
        }
      } else if (c.word == "cc_error") {
        writer_.injectContinuityError(static_cast<uint16_t>(num(c, "pid", 0x1FFF)));
      } else if (c.word == "garbage") {
        // garbage writes its whole count, up to 100000 bytes, in one call; only the check after
        // the command catches a limit overrun.
        writer_.writeGarbage(Bytes(num(c, "count", 100000), static_cast<uint8_t>(num(c, "byte", 255, "0x00"))));
      } else if (c.word == "repeat") {
        const uint64_t count = num(c, "count", 100000);
        for (uint64_t i = 0; i < count; ++i) {
          // Writes every table section so far, in the order first written, count times over.
          for (const auto& [pid, section] : cycle_) writer_.writeSection(pid, section);
          budget(c);
          // The limit check runs before this break. An empty cycle leaves the loop after one pass,
          // so repeat 100000 with no tables writes nothing.
          if (cycle_.empty()) break;  // nothing to repeat
        }
      } else if (c.word == "ffmpeg") {
        // Refused before any other field is read.
        if (!options_.allowFfmpeg) fail(c, "ffmpeg is not allowed here");
        tsgen::MuxPlan plan;
        plan.videoPid = static_cast<uint16_t>(num(c, "video", 0x1FFF, "0x111"));
        plan.audioPid = static_cast<uint16_t>(num(c, "audio", 0x1FFF, "0x112"));
        plan.tablesEveryPackets = num(c, "every", 100000, "40");
        // The mux gets the tables so far, to write again every `every` packets.
        plan.tableCycle = cycle_;
        Bytes media;
        std::string error;
        const double seconds = decimal(c, field(c, "seconds", "2"));
        // Written as a negated range test so the NaN from 'nan', which fails every comparison, is
        // refused as well.
        if (!(seconds > 0 && seconds <= 600)) fail(c, "seconds must be in (0, 600]");
        // Either step reports failure through error, which becomes the line's message.
        if (!tsgen::makeOneSegMedia(seconds, field(c, "workdir", "/tmp"), media, error) ||
            !tsgen::muxMedia(media, plan, writer_, error)) {
          fail(c, error);
        }
      } else {
        fail(c, "unknown command");
      }
      // Commands without their own loop (tables, adaptation, garbage, cc_error, ffmpeg) meet the
      // limit only here, after they have written.
      budget(c);
    }
  }

  Bytes takeBytes() { return writer_.take(); }

 private:
  // Every table command goes through here, so the cycle holds sections in scenario order,
  // duplicates included.
  void table(uint16_t pid, const Bytes& section) {
    cycle_.emplace_back(pid, section);
    writer_.writeSection(pid, section);
  }

  // Fails the command once the stream has grown past the limit.
  void budget(const Command& c) const {
    // maxBytes 0 turns the check off. Because the check follows a write, the stream can pass the
    // limit by one write before this throws.
    if (options_.maxBytes != 0 && writer_.bytes().size() > options_.maxBytes)
      fail(c, "stream above " + std::to_string(options_.maxBytes) + " bytes");
  }

  ScenarioOptions options_;
  tsgen::TsWriter writer_;
  // Kept apart from the writer so a later packet_size can rebuild the writer with the padding
  // chosen earlier.
  uint8_t padding_ = 0xFF;
  // (PID, section) pairs of every table written, written again by repeat and handed to ffmpeg;
  // packets and mpe sections are not included.
  std::vector<std::pair<uint16_t, Bytes>> cycle_;
};

// Reading never throws a ScenarioError; all checks happen later in run, in command order.
std::vector<Command> readCommands(std::istream& in) {
  std::vector<Command> commands;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto tokens = tokenize(line);
    // Blank and comment-only lines are skipped but still counted.
    if (tokens.empty()) continue;
    Command c;
    c.line = number;
    c.word = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i) {
      // Splits at the first '=', so a=b=c gives key a with value b=c.
      const auto eq = tokens[i].find('=');
      if (eq == std::string::npos) {
        // A bare value is the command's main field (packet_size 204, padding 0x47).
        c.fields.emplace(c.word == "packet_size" ? "size" : c.word == "padding" ? "byte" : "count", tokens[i]);
      } else {
        c.fields.emplace(tokens[i].substr(0, eq), tokens[i].substr(eq + 1));
      }
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

}  // namespace

// Any ScenarioError from run escapes, so a scenario with one bad line yields no stream at all.
Bytes runScenario(std::istream& in, const ScenarioOptions& options) {
  Scenario scenario(options);
  scenario.run(readCommands(in));
  return scenario.takeBytes();
}

}  // namespace tsgen
