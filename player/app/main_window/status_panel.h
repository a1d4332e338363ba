// The main window's status children: the clock label, the signal and
// battery indicators and the (disabled) progress slider. The main window
// creates them in its creation order, moves them in its layout step, hides
// them in full screen and passes them the time-offset (1), signal (10) and
// battery (20) events.
//
// The clock's font is "FontConfig"/"DateDisplayFont" of the common
// configuration when present, else the skin's "timedisplay"/"Font".
#pragma once
#include <cstdint>

#include "VexoEvents.h"
#include "app/skin/skin_document.h"
#include "plat/gfx/dc.h"
#include "plat/window.h"

namespace tunora::mainwnd {

inline constexpr int32_t kProgressSliderId = 0;
inline constexpr int32_t kProgressTextId = 514;
inline constexpr int32_t kChannelNameId = 515;
// Text formats of the two lines: single line, vertically centred, no
// prefix, end ellipsis; the progress text right-aligned.
inline constexpr uint32_t kProgressTextFormat = 34862, kChannelNameFormat = 34860;

class StatusPanel {
 public:
  // Creates the children of `main` that the skin places: the clock at
  // "TimeRect", the signal at "SignalRect" (positive size only), the battery
  // at "BatteryWindow"/"BatteryRect" unless the section has "BatteryDisabled",
  // and the progress slider at "ProgBarRect", created disabled.
  // The progress text line ("ProgTextRect") and the channel-name line
  // ("ChannelNameInfoRect", the status line) are labels with the common
  // configuration's "InfoBarFont" and "MainWindowChannelNameFont" (of
  // "JapaneseFontConfig" when `japaneseFont`, else "FontConfig").
  void create(plat::Window main, skin::SkinDocument& doc, skin::SkinDocument* commConfig,
              bool japaneseFont = false);
  // Moves every child to its skin rectangle, applies the clock colour and
  // gives each child the main window's background under it (`background`:
  // the main window's background drawing, null when there is none).
  void layout(skin::SkinDocument& doc, const plat::DeviceContext* background);
  // Full screen hides them; window mode shows them (the signal only while
  // its icon is to be shown).
  void show(bool visible);
  // Handles events 1, 10 and 20; false for any other event.
  bool handle(VexoEvent* event);

  plat::Window clock() const { return clock_; }
  plat::Window signal() const { return signal_; }
  plat::Window battery() const { return battery_; }
  plat::Window progress() const { return progress_; }
  plat::Window progressText() const { return progressText_; }
  plat::Window channelName() const { return channelName_; }
  void setProgressText(plat::StringView16 text);
  void setChannelText(plat::StringView16 text);
  int64_t timeOffset() const { return timeOffset_; }

 private:
  plat::Window clock_, signal_, battery_, progress_, progressText_, channelName_;
  bool signalShown_ = true;
  bool visible_ = true;
  int64_t timeOffset_ = 0;
};

}  // namespace tunora::mainwnd
