// Channel list figures on the headless screen with the shipped skin:
//   chlist_fill_ms         showing the window with 1,000 channels (the rows
//                          are released and filled again from the session)
//   chlist_tap_to_tune_ms  a double tap on a row through to the session's
//                          select call, painting included
// Median of many rounds; --quick runs fewer.
#include <cstdio>
#include <string>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/skin/skin_set.h"
#include "common/bench_timing.h"
#include "plat/clock.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"
#include "plat/paths.h"
#include "windows/chlist/channel_list.h"

namespace {

using tunora::windows::ChannelListSession;

// Fixed channel whose answers all derive from its id and name; events, tuning info and
// present/following return E_NOTIMPL. For id 30, 30 % 3 == 0 gives scrambled and 30 % 10 == 0
// gives type 3; for id 7 it is clear and type 2.
class Channel final : public McObject<IZantChannel> {
 public:
  Channel(uint32_t id, std::u16string name) : id_(id), name_(std::move(name)) {}
  Status GetEvents(IZantEnum**) override { return plat::E_NOTIMPL; }
  Status GetTuningInfo(ZantTuningInfo*) override { return plat::E_NOTIMPL; }
  Status GetDisplayName(char16_t* buffer, uint32_t* length) override { return zant::copyTextInOut(name_, buffer, length); }
  Status GetScrambleStatus(uint32_t* s) override {
    *s = id_ % 3 == 0 ? zant::kScrambleScrambled : zant::kScrambleClear;
    return plat::S_OK;
  }
  Status GetPresentFollowing(IZantProgramme**, IZantProgramme**) override { return plat::E_NOTIMPL; }
  Status GetId(uint32_t* id) override {
    *id = id_;
    return plat::S_OK;
  }
  Status GetType(uint32_t* t) override {
    *t = id_ % 10 == 0 ? 3 : 2;
    return plat::S_OK;
  }
  Status GetName(char16_t* buffer, uint32_t capacity) override { return zant::copyTextCapacity(name_, buffer, capacity); }

 private:
  uint32_t id_;
  std::u16string name_;
};

// Session the list window reads from; `selects` counts selectChannel calls so main can tell
// whether any tap reached tuning.
class Session final : public ChannelListSession {
 public:
  std::vector<McPtr<IZantChannel>> channels;
  int selects = 0;
  // Each call builds a new collection holding every channel in `channels`, in order, and hands it
  // out through `out`.
  bool filteredChannels(McPtr<IVexoCmnCollection>* out) override {
    VexoCmnCollection* list = createChannelCollection();
    for (const auto& c : channels) list->append(c.get());
    *out = McPtr<IVexoCmnCollection>::adopt(list->exposed());
    return true;
  }
  // The list has no enumeration to fall back on: allChannels reports false and selectChannelById
  // returns E_FAIL, so tuning can only go through selectChannel.
  bool allChannels(McPtr<IZantEnum>*) override { return false; }
  McPtr<IZantChannel> currentChannel() override { return current; }
  int32_t currentChannelIndex() override { return -1; }
  // Counts the call and keeps the channel, so currentChannel returns it from then on.
  plat::Status selectChannel(IZantChannel* c) override {
    ++selects;
    current = McPtr<IZantChannel>::share(c);
    return plat::S_OK;
  }
  plat::Status selectChannelById(uint32_t) override { return plat::E_FAIL; }
  uint32_t channelType() override { return 0; }
  void setChannelType(uint32_t) override {}
  bool useJapaneseFont() override { return true; }
  uint32_t sourceType() override { return zant::kSourceTypeIsdbTTuner; }
  bool state(int32_t* s) override {
    *s = zant::kStateRunning;
    return true;
  }
  McPtr<IZantChannel> current;
};

}  // namespace

// Sets up paths, a virtual clock and the 800x480 headless screen, loads the default skin, builds
// 1,000 channels, then times the fill and the tap-to-tune inside one window's lifetime.
int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 5 : 21;
  // The program directory is pointed at TUNORA_PROGRAM_DIR so the skin set opens the shipped skin.
  plat::PathConfig paths = plat::currentPathConfig();
  paths.programDir = TUNORA_PROGRAM_DIR;
  plat::configurePaths(paths);
  plat::setScreenSize(plat::Size{800, 480});
  plat::VirtualClock clock;
  plat::ScopedClock scoped{clock};
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  tunora::skin::imageCache().setEnabled(true);
  tunora::skin::SkinSet skins(plat::programDirectory());
  // configure must report exactly one skin loaded; any other count ends the run with exit code 1.
  if (skins.configure({[] { return 0u; }, [](uint32_t) {}}) != 1) {
    std::fprintf(stderr, "the default skin did not load\n");
    return 1;
  }
  Session session;
  // Ids run 1 to 1,000, so every third channel is scrambled and every tenth has type 3.
  for (uint32_t i = 0; i < 1000; ++i) {
    auto* c = new Channel(i + 1, u"チャンネル " + plat::utf8ToUtf16(std::to_string(i + 1)));
    session.channels.push_back(McPtr<IZantChannel>::adopt(c->exposed()));
  }
  // Read inside the block while the window exists, and reported after it has been destroyed.
  int tunes = 0;
  {
    // The window lives only in this block, so it is gone before the skins are closed and the image
    // cache is cleared.
    tunora::windows::ChannelListContext context;
    context.mainDocument = skins.document(tunora::skin::SkinDoc::Main);
    context.commConfig = skins.document(tunora::skin::SkinDoc::CommConfig);
    context.session = &session;
    tunora::windows::CChannelListWnd wnd(context);
    if (!wnd.Create()) return 1;
    wnd.SetRect(plat::Rect{0, 0, 800, 480});
    // One call per sample: a Show plus the pumping of every message it queued.
    const double fillNs = bench::medianNs(rounds, 1, [&] {
      wnd.Show();
      plat::pumpPendingMessages();
    });
    std::printf("figure chlist_fill_ms %.3f ms\n", fillNs / 1e6);

    // Double taps on the first two rows in turn, so that each one tunes.
    const plat::Rect list = plat::windowRect(wnd.list());
    // Row height comes from the skin, 48 when the skin has none; with 48 the taps land at list.top
    // + 24 on row 0 and list.top + 72 on row 1.
    const int32_t rowHeight =
        context.mainDocument->getNumber("ChannellistWindow", "ChannelListRowHeight").value_or(48);
    int row = 0;
    const double tapNs = bench::medianNs(rounds * 3, 1, [&] {
      // Each round advances the virtual clock by 1000 first; the two taps of one round get no
      // advance between them.
      clock.advance(1000);
      const plat::Point at{list.left + 300, list.top + row * rowHeight + rowHeight / 2};
      // Flips between rows 0 and 1, so every double tap lands on a row that is not the current
      // one.
      row = 1 - row;
      plat::injectTap(at);
      plat::injectTap(at);
      plat::pumpPendingMessages();
      // Composing the screen keeps painting inside the measured time.
      screen.compose();
    });
    std::printf("figure chlist_tap_to_tune_ms %.3f ms\n", tapNs / 1e6);
    tunes = session.selects;
  }
  std::fprintf(stderr, "tunes: %d\n", tunes);
  skins.closeAll();
  tunora::skin::imageCache().clear();
  // The exit code is 0 only if at least one double tap reached selectChannel.
  return tunes > 0 ? 0 : 1;
}
