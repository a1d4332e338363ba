// Fixtures of the channel list tests: the shipped default skin on a
// headless screen with the virtual clock, a real player session on the
// simulated engine with the Tokyo line-up open, and a counting channel
// double for what the engine never reports (scramble and service values
// outside its line-up, reference counts).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "engine_test_base.h"
#include "plat/display.h"
#include "plat/gfx/image.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/message.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/source_manager.h"
#include "windows/chlist/channel_session.h"

namespace tunora::windows::testing {

// English texts of the keys the channel windows show.
inline plat::String16 englishText(std::string_view key) {
  // The map's std::less<> lookup lets find() take the string_view without building a std::string;
  // a key missing from the table comes back as its own text, so an untranslated key shows up
  // verbatim in a window.
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"/ChannelList/All", "All"},          {"/ChannelList/TV", "TV"},
      {"/ChannelList/Radio", "Radio"},      {"/ChannelList/TitleBarName0", "No."},
      {"/ChannelList/TitleBarName1", "Channel"}, {"/ChannelList/TitleBarName2", "Type"},
      {"/ESGWindow/Title", "Program guide"}};
  auto it = texts.find(key);
  return plat::utf8ToUtf16(it == texts.end() ? std::string(key) : it->second);
}

// A channel object as the engine hands them out, with values the test
// chooses; it answers the service information interface only when it has a
// service number.
class FakeChannel final : public McObject<IZantChannel, IZantServiceInfo> {
 public:
  // An empty number makes the channel refuse the service information interface (see answers) and
  // makes GetServiceNumber return E_NOTIMPL, which models a channel without a service number.
  FakeChannel(uint32_t id, std::u16string name, uint32_t type, uint32_t scramble, std::optional<uint32_t> number)
      : id_(id), name_(std::move(name)), type_(type), scramble_(scramble), number_(number) {}

  Status GetEvents(IZantEnum**) override { return plat::E_NOTIMPL; }
  Status GetTuningInfo(ZantTuningInfo*) override { return plat::E_NOTIMPL; }
  // Display name and name both come from name_; GetDisplayName uses the in/out length form and
  // GetName the fixed capacity form.
  Status GetDisplayName(char16_t* buffer, uint32_t* length) override {
    return zant::copyTextInOut(name_, buffer, length);
  }
  Status GetScrambleStatus(uint32_t* status) override {
    *status = scramble_;
    return plat::S_OK;
  }
  Status GetPresentFollowing(IZantProgramme**, IZantProgramme**) override { return plat::E_NOTIMPL; }
  Status GetId(uint32_t* id) override {
    *id = id_;
    return plat::S_OK;
  }
  Status GetType(uint32_t* type) override {
    *type = type_;
    return plat::S_OK;
  }
  Status GetName(char16_t* buffer, uint32_t capacity) override {
    return zant::copyTextCapacity(name_, buffer, capacity);
  }
  Status GetOriginalNetworkId(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetTransportStreamId(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetServiceId(uint32_t*) override { return plat::E_NOTIMPL; }
  // Service type and service name forward to the channel getters, so both interfaces report the
  // same values for one fake.
  Status GetServiceType(uint32_t* type) override { return GetType(type); }
  Status GetFrequency(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetBandwidth(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetProviderName(char16_t*, uint32_t) override { return plat::E_NOTIMPL; }
  Status GetServiceName(char16_t* buffer, uint32_t capacity) override { return GetName(buffer, capacity); }
  Status GetPhysicalChannel(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetRemoteControlKey(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetRegionId(uint32_t*) override { return plat::E_NOTIMPL; }
  Status GetPresentEvent(IZantProgramme**) override { return plat::E_NOTIMPL; }
  Status GetFollowingEvent(IZantProgramme**) override { return plat::E_NOTIMPL; }
  Status GetServiceNumber(uint32_t* number) override {
    if (!number_) return plat::E_NOTIMPL;
    *number = *number_;
    return plat::S_OK;
  }

 protected:
  // True for every interface except IZantServiceInfo, which is answered only when a number is set;
  // a query for service information on a channel built with std::nullopt therefore fails.
  bool answers(const Guid& iid) override { return iid != IZantServiceInfo::iid || number_.has_value(); }

 private:
  uint32_t id_;
  std::u16string name_;
  uint32_t type_, scramble_;
  std::optional<uint32_t> number_;
};

// The reference count of an object (one AddRef and Release around it).
inline uint32_t refs(IMcUnknown* object) {
  // Under the usual reference counting contract Release returns the new count, so after the
  // balancing AddRef it equals the count as it stood before this call.
  object->AddRef();
  return object->Release();
}

// A session over a fixed set of channels that filters, selects and hands
// out references as the player session does, and counts the selections.
class FakeChannelSession final : public ChannelListSession {
 public:
  // Public fields the test sets directly: channels is the line-up in order, and current is the
  // selected channel, null until something is selected.
  std::vector<McPtr<IZantChannel>> channels;
  McPtr<IZantChannel> current;
  uint32_t filter = kFilterAll;
  uint32_t type = 0x11000001;  // a transport-stream file
  // Set to std::nullopt to make state() report failure; otherwise state() hands out this value.
  std::optional<int32_t> engineState = 3;
  // Counts every selectChannel call, including those that selectChannelById makes.
  int selects = 0;

  // Builds a fresh collection on each call: service types 1 and 2 count as TV, 3 and 4 as radio,
  // and any other type passes only under kFilterAll; with filter kFilterTv, a type-3 channel is
  // left out.
  bool filteredChannels(McPtr<IVexoCmnCollection>* out) override {
    VexoCmnCollection* list = createChannelCollection();
    for (const auto& c : channels) {
      uint32_t t = ChannelServiceType(c.get());
      const bool tv = t == 1 || t == 2, radio = t == 3 || t == 4;
      if (filter == kFilterAll || (filter == kFilterTv && tv) || (filter == kFilterRadio && radio)) list->append(c.get());
    }
    *out = McPtr<IVexoCmnCollection>::adopt(list->exposed());
    return true;
  }
  // The whole line-up in channels order, whatever the filter.
  bool allChannels(McPtr<IZantEnum>* out) override {
    auto* list = McCollection<IZantEnum>::create(IZantEnum::iid, plat::E_POINTER);
    for (const auto& c : channels) list->append(c.get());
    *out = McPtr<IZantEnum>::adopt(list->exposed());
    return true;
  }
  McPtr<IZantChannel> currentChannel() override { return current; }
  // Matches by pointer identity, not by id; the result is -1 when current is null or not in
  // channels.
  int32_t currentChannelIndex() override {
    for (size_t i = 0; i < channels.size(); ++i)
      if (channels[i] == current) return static_cast<int32_t>(i);
    return -1;
  }
  plat::Status selectChannel(IZantChannel* channel) override {
    ++selects;
    current = McPtr<IZantChannel>::share(channel);
    return plat::S_OK;
  }
  // The first channel with a matching id is selected through selectChannel, so it is counted; an
  // unknown id returns E_FAIL and leaves current and selects unchanged.
  plat::Status selectChannelById(uint32_t id) override {
    for (const auto& c : channels)
      if (ChannelId(c.get()) == id) return selectChannel(c.get());
    return plat::E_FAIL;
  }
  // Both read and write the filter that filteredChannels uses, so setting the type changes the
  // next filtered list.
  uint32_t channelType() override { return filter; }
  void setChannelType(uint32_t t) override { filter = t; }
  bool useJapaneseFont() override { return true; }
  uint32_t sourceType() override { return type; }
  bool state(int32_t* s) override {
    if (!engineState) return false;
    *s = *engineState;
    return true;
  }
};

// The shipped skin on a headless 800 x 480 screen.
class SkinScreen {
 public:
  // Paths come first so programDirectory finds the shipped skin; the old screen size is kept for
  // tearDown, and the image cache is cleared before enabling so nothing cached by an earlier test
  // survives. An ASSERT here only leaves setUp, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void setUp() {
    plat::PathConfig c = plat::currentPathConfig();
    c.programDir = TUNORA_PROGRAM_DIR;
    plat::configurePaths(c);
    savedScreen_ = plat::screenSize();
    plat::setScreenSize(plat::Size{800, 480});
    screen.install();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(true);
    skins = std::make_unique<skin::SkinSet>(plat::programDirectory());
    ASSERT_EQ(skins->configure({[] { return 0u; }, [](uint32_t) {}}), 1);
  }
  // Queued messages are pumped before the skin windows close, then the cache is emptied and
  // disabled and the screen size restored, undoing setUp step by step.
  void tearDown() {
    plat::pumpPendingMessages();
    if (skins) skins->closeAll();
    skins.reset();
    skin::imageCache().clear();
    skin::imageCache().setEnabled(false);
    plat::setScreenSize(savedScreen_);
  }
  skin::SkinDocument* doc(skin::SkinDoc d) { return skins->document(d); }
  // Pumps pending messages first so queued paints land in the composed frame.
  const plat::Surface& frame() {
    plat::pumpPendingMessages();
    return screen.compose();
  }
  // Masks off the top byte so comparisons use RGB only.
  uint32_t pixel(int x, int y) { return frame().pixel(x, y) & 0xFFFFFF; }
  // Writes the composed frame under TUNORA_SHOT_DIR; a failed write is a non-fatal expectation
  // that names the path.
  void shoot(const char* name) {
    const auto path = std::filesystem::path(TUNORA_SHOT_DIR) / name;
    EXPECT_FALSE(plat::failed(plat::writePngFile(frame(), path))) << path;
  }
  // Pixels in a screen rectangle that pass a test.
  template <class Pred>
  int count(const plat::Rect& r, Pred pred) {
    const plat::Surface& f = frame();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(f.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
  }

  // Built at 800 x 480, the same size setUp gives the platform screen.
  plat::Screen screen{plat::Size{800, 480}};
  std::unique_ptr<skin::SkinSet> skins;

 private:
  plat::Size savedScreen_;
};

inline int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
// Each channel must exceed 200: 0xC9C9C9 passes, 0xC8C8C8 does not.
inline bool whiteish(uint32_t p) { return red(p) > 200 && green(p) > 200 && blue(p) > 200; }

// The real session on the simulated engine with the live tuner open on the
// Tokyo line-up: ten channels in service-number order, index 0 the radio
// service, index 9 scrambled (service number 1032).
class LiveSessionTest : public vexotest::EngineTestBase {
 protected:
  // Order matters: the engine starts before the UI, the player factory comes from the engine, and
  // the session gets its player, then its setting store, before SessionChannels wraps it. A failed
  // ASSERT stops SetUp, but TearDown still runs, which is why it checks session_ before closing.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startEngine("chlist", 0));
    ASSERT_NO_FATAL_FAILURE(ui.setUp());
    auto createPlayer = engine_->function<ZantCreateMediaPlayerFn>(zant::kFactoryMediaPlayer);
    ASSERT_TRUE(createPlayer);
    ASSERT_EQ(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 0, "Norvale", "Ondavue", store_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnSourceManager(sources_.put()), plat::S_OK);
    ASSERT_EQ(CoCreateVexoCmnPlayerSession(session_.put()), plat::S_OK);
    IZantMediaPlayer* player = nullptr;
    ASSERT_EQ(createPlayer(&IZantMediaPlayer::iid, reinterpret_cast<void**>(&player)), plat::S_OK);
    ASSERT_EQ(session_->SetMediaPlayer(player), plat::S_OK);
    ASSERT_EQ(session_->SetSetting(store_.get()), plat::S_OK);
    channels_ = std::make_unique<SessionChannels>(session_.get());
  }
  // The session is closed before its wrapper and the pointers go, the UI is torn down, pending
  // engine control work is pumped when control_ exists, and the engine stops last.
  void TearDown() override {
    if (session_) session_->Close();
    channels_.reset();
    session_.reset();
    sources_.reset();
    store_.reset();
    ui.tearDown();
    if (control_) control_->Pump(nullptr);
    stopEngine();
  }
  // Takes the first live source the manager lists; the region property is set after opening, and
  // the line-up must then hold exactly ten channels.
  void openLive() {
    McPtr<IVexoCmnCollection> list;
    ASSERT_EQ(sources_->EnumSources(zant::kSourceClassLive, list.put()), plat::S_OK);
    IMcUnknown* item = nullptr;
    ASSERT_EQ(list->Next(1, &item, nullptr), plat::S_OK);
    auto tuner = mcQuery<IZantSourceDevice>(item);
    // The reference that Next handed out is released once the query has taken its own, and only
    // then is the query's result checked.
    item->Release();
    ASSERT_TRUE(tuner);
    ASSERT_EQ(session_->OpenSource(tuner.get()), plat::S_OK);
    ASSERT_EQ(session_->SetEngineProperty(zant::kPropRegion, 13), plat::S_OK);
    ASSERT_EQ(session_->GetChannelCount(), 10u);
  }
  std::optional<uint32_t> currentId() {
    // adopt takes over the returned reference so it is released with c.
    auto c = McPtr<IZantChannel>::adopt(session_->GetCurrentChannel());
    return ChannelId(c.get());
  }
  // The id of the channel at an index of the whole line-up.
  uint32_t idAt(int32_t index) {
    McPtr<IZantEnum> all;
    EXPECT_EQ(session_->GetChannelList(all.put()), plat::S_OK);
    all->Skip(static_cast<uint32_t>(index));
    IMcUnknown* item = nullptr;
    if (all->Next(1, &item, nullptr) != plat::S_OK) return 0;
    auto channel = mcQuery<IZantChannel>(item);
    item->Release();
    return ChannelId(channel.get()).value_or(0);
  }
  // std::nullopt when GetDWORD fails, for example on a path that was never stored.
  std::optional<uint32_t> storedDword(const char* path) {
    uint32_t v = 0;
    if (plat::failed(store_->GetDWORD(path, &v))) return std::nullopt;
    return v;
  }

  SkinScreen ui;
  McPtr<IVexoCmnSetting> store_;
  McPtr<IVexoCmnSourceManager> sources_;
  McPtr<IVexoCmnPlayerSession> session_;
  std::unique_ptr<SessionChannels> channels_;
};

}  // namespace tunora::windows::testing
