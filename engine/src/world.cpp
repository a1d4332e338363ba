/*
 * Turns scenario XML, read with libxml2, into a Scenario: devices, channels with their streams and
 * programme templates, countries with regions, the CA settings, a static battery, and a script of
 * timed events sorted by time. Each helper throws ParseError on the first bad value, and
 * parseScenario catches it, so a failed parse leaves the caller's Scenario unchanged.
 * defaultScenario parses the built-in text once. scheduleFor turns a channel into programmes,
 * either from its broadcast guide or by cycling its templates through 04:00-to-04:00 broadcast
 * days over a week around now.
 */
#include "world.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plat/text.h"
#include "zant/engine.h"

namespace zantsim {

// Region 0, or a channel with no region list, matches everything; otherwise the region must appear
// in the list.
bool ChannelInfo::receivedIn(uint32_t region) const {
  if (region == 0 || regions.empty()) return true;
  return std::find(regions.begin(), regions.end(), region) != regions.end();
}

namespace {

struct ParseError {
  std::string text;
};

// The value is copied into holder and libxml's copy is freed, so the returned pointer lives only
// as long as holder stays unchanged. nullptr means the attribute is absent, which is different
// from present but empty.
const char* attr(xmlNode* node, const char* name, std::string* holder) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (v == nullptr) return nullptr;
  holder->assign(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return holder->c_str();
}

// A 32-bit number in decimal or 0x-hex; absent gives the fallback.
uint32_t number(xmlNode* node, const char* name, uint32_t fallback) {
  std::string s;
  if (attr(node, name, &s) == nullptr) return fallback;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // Base 0 also reads a leading 0 as octal, so "010" gives 8. A '-' has to be caught by hand
  // because strtoull negates it instead of failing; an empty value shows as end == start.
  if (s.empty() || s[0] == '-' || errno != 0 || end == s.c_str() || *end != '\0' || v > 0xFFFFFFFFull)
    throw ParseError{"bad number in attribute '" + std::string(name) + "': " + s};
  return static_cast<uint32_t>(v);
}

// An absent optional attribute gives an empty string, and an absent required one throws. The
// length limit counts UTF-16 code units after conversion, not bytes.
std::u16string text16(xmlNode* node, const char* name, size_t maxLen, bool required) {
  std::string s;
  if (attr(node, name, &s) == nullptr) {
    if (required) throw ParseError{"missing attribute '" + std::string(name) + "'"};
    return {};
  }
  std::u16string t = plat::utf8ToUtf16(s);
  if (t.size() > maxLen) throw ParseError{"attribute '" + std::string(name) + "' is too long"};
  return t;
}

// xmlNodeGetContent joins the text of the node and all its descendants.
std::u16string content16(xmlNode* node, size_t maxLen) {
  xmlChar* c = xmlNodeGetContent(node);
  if (c == nullptr) return {};
  std::u16string t = plat::utf8ToUtf16(reinterpret_cast<const char*>(c));
  xmlFree(c);
  if (t.size() > maxLen) throw ParseError{"text is too long"};
  return t;
}

// Entries are split by any run of spaces and commas, so "1, 2,,3" gives {1, 2, 3}. The count is
// checked before each push, so exactly maxCount entries are allowed.
std::vector<uint32_t> numberList(xmlNode* node, const char* name, size_t maxCount) {
  std::string s;
  std::vector<uint32_t> out;
  if (attr(node, name, &s) == nullptr) return out;
  const char* p = s.c_str();
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 0);
    if (end == p || errno != 0 || v > 0xFFFFFFFFul || *p == '-') throw ParseError{"bad list in '" + std::string(name) + "'"};
    if (out.size() >= maxCount) throw ParseError{"too many entries in '" + std::string(name) + "'"};
    out.push_back(static_cast<uint32_t>(v));
    p = end;
  }
  return out;
}

// Checking the node type means text and comment nodes never match a name.
bool is(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

ChannelInfo parseChannel(xmlNode* node) {
  ChannelInfo c;
  c.networkId = number(node, "onid", 0);
  c.transportStreamId = number(node, "tsid", 0);
  c.serviceId = number(node, "sid", 0);
  // onid and tsid may stay 0; only sid must be nonzero.
  if (c.serviceId == 0 || c.serviceId > 0xFFFF || c.transportStreamId > 0xFFFF || c.networkId > 0xFFFF)
    throw ParseError{"channel ids must be 16-bit and sid not 0"};
  c.name = text16(node, "name", kMaxName, true);
  c.displayName = text16(node, "display", kMaxName, false);
  // An absent or empty display attribute falls back to the required name.
  if (c.displayName.empty()) c.displayName = c.name;
  c.providerName = text16(node, "provider", kMaxName, false);
  c.serviceType = number(node, "type", zant::kServicePartialTv);
  if (c.serviceType < 1 || c.serviceType > 4) throw ParseError{"service type must be 1 to 4"};
  c.serviceNumber = number(node, "number", 0);
  c.remoteKey = number(node, "key", 0);
  c.frequencyKHz = number(node, "freq", 0);
  c.bandwidthKHz = number(node, "bw", 6000);
  if (c.frequencyKHz == 0 || c.bandwidthKHz == 0) throw ParseError{"channel needs a frequency and a bandwidth"};
  // Unless uhf is given, it is derived from the frequency: 473143 kHz with 6000 kHz bandwidth
  // gives (0 / 6000) + 13 = 13, and 479143 gives 14. Anything below 473143 gives 0.
  c.physicalChannel = number(node, "uhf", c.frequencyKHz >= 473143 ? (c.frequencyKHz - 473143) / c.bandwidthKHz + 13 : 0);
  c.scrambled = number(node, "scrambled", 0) != 0;
  c.regions = numberList(node, "regions", kMaxRegions);
  // An out-of-range signal is clamped to 100, not rejected.
  c.signalLevel = std::min<uint32_t>(number(node, "signal", 70), 100);
  // Children other than the four stream and programme elements are skipped here, unlike the root,
  // which throws on unknown elements.
  for (xmlNode* k = node->children; k; k = k->next) {
    if (is(k, "audio") || is(k, "subtitle") || is(k, "video")) {
      if (c.streams.size() >= kMaxStreams) throw ParseError{"too many streams"};
      StreamInfo s;
      s.kind = is(k, "audio") ? zant::kStreamAudio : is(k, "subtitle") ? zant::kStreamSubtitle : zant::kStreamVideo;
      std::string lang;
      // Only the length is checked: any 3 bytes pass.
      if (attr(k, "lang", &lang) == nullptr || lang.size() != 3) throw ParseError{"stream language must be 3 letters"};
      s.language = lang;
      s.name = text16(k, "name", kMaxName, false);
      s.componentTag = number(k, "tag", 0);
      c.streams.push_back(std::move(s));
    } else if (is(k, "programme")) {
      if (c.programmes.size() >= kMaxProgrammes) throw ParseError{"too many programmes"};
      ProgrammeTemplate p;
      p.title = text16(k, "title", kMaxName, true);
      p.description = content16(k, kMaxText);
      p.minutes = number(k, "minutes", 30);
      if (p.minutes < 5 || p.minutes > 24 * 60) throw ParseError{"programme minutes must be 5 to 1440"};
      p.minimumAge = number(k, "rating", 0);
      c.programmes.push_back(std::move(p));
    }
  }
  // A channel with no programmes gets one 60-minute template, so scheduleFor always has a template
  // to cycle.
  if (c.programmes.empty()) c.programmes.push_back({u"放送中", u"", 60, 0});
  return c;
}

ScriptedEvent parseScripted(xmlNode* node) {
  ScriptedEvent e;
  // Without at, the event fires at 0, the moment the scenario loads.
  e.atMs = number(node, "at", 0);
  if (is(node, "event")) {
    e.kind = ScriptedEvent::Kind::Event;
    e.code = number(node, "code", 0);
    e.p1 = number(node, "p1", 0);
    e.p2 = number(node, "p2", 0);
    if (e.code == 0) throw ParseError{"scripted event needs a code"};
  } else if (is(node, "alarm")) {
    e.kind = ScriptedEvent::Kind::Alarm;
    std::string k;
    // The result is ignored on purpose: an absent kind leaves k empty, falls through to number(),
    // and gives 0.
    attr(node, "kind", &k);
    if (k == "earthquake") e.alarmKind = zant::kAlarmKindEarthquake;
    else if (k == "tsunami") e.alarmKind = zant::kAlarmKindTsunami;
    else e.alarmKind = number(node, "kind", 0);
    e.areas = numberList(node, "areas", kMaxAreas);
    for (uint32_t a : e.areas)
      if (a > 0xFFF) throw ParseError{"area codes are 12-bit"};
    e.durationMs = number(node, "duration", 0);
  } else if (is(node, "signal")) {
    e.kind = ScriptedEvent::Kind::Signal;
    e.p1 = std::min<uint32_t>(number(node, "level", 0), 100);
  } else if (is(node, "reception")) {
    // <reception at="5000" tuner="on" video="off" audio="off" cas="device"/>
    e.kind = ScriptedEvent::Kind::Reception;
    // p1 holds a bit for each flow that was given, and p2 holds a bit for each one that is on. So
    // tuner="on" video="off" gives p1 = 3 and p2 = 1. A cas value adds kReceptionCasGiven to p1
    // and puts its code in e.code.
    const struct {
      const char* name;
      uint32_t bit;
    } flows[] = {{"tuner", 1}, {"video", 2}, {"audio", 4}};
    for (const auto& f : flows) {
      std::string v;
      if (!attr(node, f.name, &v)) continue;
      if (v != "on" && v != "off") throw ParseError{std::string("reception ") + f.name + " is on or off"};
      e.p1 |= f.bit;
      if (v == "on") e.p2 |= f.bit;
    }
    std::string cas;
    if (attr(node, "cas", &cas)) {
      const struct {
        const char* name;
        int32_t code;
      } codes[] = {{"ok", 0}, {"data", 1}, {"device", 2}};
      bool known = false;
      for (const auto& c : codes)
        if (cas == c.name) {
          e.code = static_cast<uint32_t>(c.code);
          known = true;
        }
      if (!known) throw ParseError{"reception cas is ok, data or device"};
      e.p1 |= kReceptionCasGiven;
    }
    // p1 is still 0 only when none of the four attributes appeared.
    if (e.p1 == 0) throw ParseError{"reception needs tuner, video, audio or cas"};
  } else if (is(node, "castatus")) {
    e.kind = ScriptedEvent::Kind::CAStatus;
    e.p1 = number(node, "status", 0);
  } else {
    // Only a <battery> that has an at attribute reaches this branch; parseRoot routes the others.
    // The level is clamped, and charging is kept as the raw number.
    e.kind = ScriptedEvent::Kind::Battery;
    e.p1 = std::min<uint32_t>(number(node, "level", 0), 100);
    e.p2 = number(node, "charging", 0);
  }
  return e;
}

// Each limit is checked before its item is parsed, so an oversized list fails on the first item
// past the limit.
void parseRoot(xmlNode* root, Scenario* s) {
  if (root == nullptr || !is(root, "scenario")) throw ParseError{"the root element must be <scenario>"};
  for (xmlNode* n = root->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (is(n, "device")) {
      if (s->devices.size() >= kMaxDevices) throw ParseError{"too many devices"};
      DeviceInfo d;
      d.id = number(n, "id", 0);
      d.name = text16(n, "name", kMaxName, true);
      d.type = number(n, "type", 0);
      d.present = number(n, "present", 1) != 0;
      if (d.id == 0 || d.type == 0) throw ParseError{"device needs an id and a type"};
      // This duplicate scan is linear, but the device count is capped by kMaxDevices.
      for (const DeviceInfo& other : s->devices)
        if (other.id == d.id) throw ParseError{"duplicate device id"};
      s->devices.push_back(std::move(d));
    } else if (is(n, "channel")) {
      if (s->channels.size() >= kMaxChannels) throw ParseError{"too many channels"};
      auto c = std::make_shared<ChannelInfo>(parseChannel(n));
      for (const auto& other : s->channels)
        if (other->channelId() == c->channelId()) throw ParseError{"duplicate channel (tsid, sid)"};
      s->channels.push_back(std::move(c));
    } else if (is(n, "country")) {
      if (s->countries.size() >= kMaxCountries) throw ParseError{"too many countries"};
      CountryInfo c;
      c.id = number(n, "id", 0);
      c.name = text16(n, "name", kMaxName, true);
      c.standard = number(n, "standard", 4);
      for (xmlNode* r = n->children; r; r = r->next) {
        if (!is(r, "region")) continue;
        if (c.regions.size() >= kMaxRegions) throw ParseError{"too many regions"};
        RegionInfo ri;
        ri.id = number(r, "id", 0);
        ri.name = text16(r, "name", kMaxName, true);
        if (ri.id == 0 || ri.id > 99) throw ParseError{"region ids are 1 to 99"};
        c.regions.push_back(std::move(ri));
      }
      s->countries.push_back(std::move(c));
    } else if (is(n, "ca")) {
      s->caId = text16(n, "id", kMaxName, true);
      s->caKeyDataVersion = text16(n, "kdaversion", kMaxName, false);
      s->caStatusScrambled = number(n, "scrambledstatus", 0);
    } else if (is(n, "battery") && !xmlHasProp(n, reinterpret_cast<const xmlChar*>("at"))) {
      s->batteryLevel = static_cast<int32_t>(std::min<uint32_t>(number(n, "level", 100), 100));
      s->batteryCharging = number(n, "charging", 0) != 0;
      s->batteryGiven = true;
    } else if (is(n, "event") || is(n, "alarm") || is(n, "battery") || is(n, "signal") || is(n, "castatus") ||
               is(n, "reception")) {
      if (s->script.size() >= kMaxScript) throw ParseError{"too many scripted events"};
      s->script.push_back(parseScripted(n));
    } else {
      throw ParseError{"unknown element <" + std::string(reinterpret_cast<const char*>(n->name)) + ">"};
    }
  }
  // A stable sort keeps file order among events that share the same time.
  std::stable_sort(s->script.begin(), s->script.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.atMs < b.atMs; });
}

}  // namespace

plat::Status parseScenario(std::string_view xml, Scenario* out, std::string* error) {
  if (xml.size() > kMaxScenarioBytes) {
    if (error) *error = "scenario larger than 4 MB";
    return plat::E_DATA_INVALID;
  }
  static std::once_flag init;
  // call_once makes the global libxml initialisation run once, even when the first calls come from
  // several threads.
  std::call_once(init, [] { xmlInitParser(); });
  // XML_PARSE_NONET stops libxml from fetching external resources. The two silencing flags keep
  // libxml from printing, so a malformed document shows up only as a null doc.
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "scenario.xml", "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    if (error) *error = "not well-formed XML";
    return plat::E_DATA_INVALID;
  }
  // Parsing goes into a local Scenario so that *out is assigned only on success. Only ParseError
  // and bad_alloc are caught here.
  Scenario s;
  plat::Status result = plat::S_OK;
  try {
    parseRoot(xmlDocGetRootElement(doc), &s);
  } catch (const ParseError& e) {
    if (error) *error = e.text;
    result = plat::E_DATA_INVALID;
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    result = plat::E_OUTOFMEMORY;
  }
  // The document is freed on both the success and the error path, before the result is used.
  xmlFreeDoc(doc);
  if (result == plat::S_OK) *out = std::move(s);
  return result;
}

const Scenario& defaultScenario() {
  // A function-local static parses once, with thread-safe initialisation. If the built-in text
  // fails to parse, the process aborts instead of returning an empty world.
  static const Scenario s = [] {
    Scenario r;
    std::string error;
    if (parseScenario(defaultScenarioXml(), &r, &error) != plat::S_OK) std::abort();  // the built-in text is ours
    return r;
  }();
  return s;
}

std::vector<Programme> scheduleFor(const ChannelInfo& channel, plat::FileTime utcNow, int32_t offsetMinutes) {
  std::vector<Programme> out;
  if (!channel.guide.empty()) {
    // A broadcast service: the events its EIT announced, in start order.
    for (size_t i = 0; i < channel.guide.size() && i < channel.programmes.size(); ++i) {
      const GuideEvent& e = channel.guide[i];
      Programme p;
      p.startUtc = e.startUtc;
      p.durationSeconds = e.durationSeconds;
      p.tmpl = &channel.programmes[i];
      p.id = (channel.serviceId << 16) | e.eventId;
      out.push_back(p);
    }
    return out;
  }
  if (channel.programmes.empty()) return out;
  // The offset moves UTC into local time. Subtracting localNow % day truncates it to local
  // midnight.
  const int64_t offset = static_cast<int64_t>(offsetMinutes) * 60 * static_cast<int64_t>(plat::kFileTimePerSecond);
  const plat::FileTime day = 86400ull * plat::kFileTimePerSecond;
  const plat::FileTime localNow = static_cast<plat::FileTime>(static_cast<int64_t>(utcNow) + offset);
  const plat::FileTime localMidnight = localNow - localNow % day;
  // The window runs from three days before today's local midnight to four days after it: seven
  // local days.
  const plat::FileTime first = localMidnight - 3 * day;
  const plat::FileTime last = localMidnight + 4 * day;
  size_t next = 0;
  // Each broadcast day runs from 04:00 to 04:00; the first begins the day before the week.
  for (plat::FileTime dayStart = first - day; dayStart < last; dayStart += day) {
    plat::FileTime t = dayStart + 4 * 3600ull * plat::kFileTimePerSecond;
    const plat::FileTime dayEnd = t + day;
    while (t < dayEnd) {
      const ProgrammeTemplate& tmpl = channel.programmes[next % channel.programmes.size()];
      ++next;
      // The last programme of a day is cut at the next 04:00.
      plat::FileTime end = std::min<plat::FileTime>(dayEnd, t + tmpl.minutes * 60ull * plat::kFileTimePerSecond);
      // A programme is kept if it overlaps the window at all, and it keeps its full times even
      // where it crosses an edge.
      if (end > first && t < last) {
        Programme p;
        p.startUtc = static_cast<plat::FileTime>(static_cast<int64_t>(t) - offset);
        p.durationSeconds = static_cast<uint32_t>((end - t) / plat::kFileTimePerSecond);
        p.tmpl = &tmpl;
        uint64_t startMinutes = p.startUtc / (60ull * plat::kFileTimePerSecond);
        // The low 16 bits are (start minutes / 5) % 65535 + 1, which lies in 1 to 65535 and is
        // never 0. For example, a start of 1000 minutes gives 200 + 1 = 201.
        p.id = (channel.serviceId << 16) | static_cast<uint32_t>((startMinutes / 5) % 65535 + 1);
        out.push_back(p);
      }
      t = end;
    }
  }
  return out;
}

}  // namespace zantsim
