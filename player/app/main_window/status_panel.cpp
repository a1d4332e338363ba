/*
 * Builds the main window's status children from the skin's "ControlPanelWindow" and
 * "BatteryWindow" rectangles: a clock, signal and battery indicators, a seek slider and two text
 * labels. create() makes each child once, layout() moves them back to the same skin keys and hands
 * them the background, show() toggles them, and handle() routes time, signal and battery events to
 * them. The signal indicator is shown only while both visible_ (set by show) and signalShown_ (set
 * by signal events) are true. Every method skips a child whose window is null, so a failed or
 * skipped creation never stops the others.
 */
#include "app/main_window/status_panel.h"

#include <string>

#include "controls/indicators.h"
#include "controls/info_bar.h"
#include "plat/power.h"

namespace tunora::mainwnd {
namespace {

constexpr const char* kPanel = "ControlPanelWindow";

// Empty when the section or key is missing; callers then fall back to an empty rectangle.
std::optional<plat::Rect> rectOf(skin::SkinDocument& doc, const char* section, const char* key) {
  return doc.getRect(section, key);
}

bool positive(const plat::Rect& r) { return r.width() > 0 && r.height() > 0; }

// A missing "BatteryRect" gives the all -1 rectangle, not the empty one the other children fall
// back to.
plat::Rect batteryRect(skin::SkinDocument& doc) {
  return rectOf(doc, "BatteryWindow", "BatteryRect").value_or(plat::Rect{-1, -1, -1, -1});
}

// Only the key's presence counts: "BatteryDisabled" with any value, even 0, disables the battery.
bool batteryDisabled(skin::SkinDocument& doc) {
  for (const auto& [key, value] : doc.items("BatteryWindow"))
    if (key == "BatteryDisabled") return true;
  return false;
}

}  // namespace

namespace {

// Creates one label at its skin rectangle and sets its text format, its colour from the skin's
// black flag and its font from the common configuration's `fontSection`/`fontKey`. A failed
// creation returns the null window at once, with no messages sent.
plat::Window makeLine(plat::Window main, skin::SkinDocument& doc, const char* rectKey, int32_t id, uint32_t format,
                      const char* blackKey, skin::SkinDocument* commConfig, const char* fontSection,
                      const char* fontKey) {
  const plat::Window line = controls::CreateInformationBar(main, rectOf(doc, kPanel, rectKey).value_or(plat::Rect{}), id, &doc);
  if (!line) return line;
  plat::sendMessage(line, controls::kMsgLabelSetFormat, 0, format);
  // Nonzero flag means black text; a zero or missing flag means white.
  plat::sendMessage(line, controls::kMsgLabelSetColor, 0, doc.getNumber(kPanel, blackKey).value_or(0) != 0 ? 0x000000 : 0xFFFFFF);
  if (commConfig) {
    const plat::FontPtr font = commConfig->getFont(fontSection, fontKey);
    // A missing font leaves the label's own font.
    if (font) plat::sendMessage(line, controls::kMsgLabelSetFont, 0, reinterpret_cast<plat::LParam>(&font));
  }
  return line;
}

}  // namespace

void StatusPanel::setProgressText(plat::StringView16 text) {
  // Sets the text only when it differs, so repeated updates with the same text do not reset the
  // label; a missing label is skipped.
  if (progressText_ && plat::windowText(progressText_) != text) plat::setWindowText(progressText_, text);
}

void StatusPanel::setChannelText(plat::StringView16 text) {
  if (channelName_ && plat::windowText(channelName_) != text) plat::setWindowText(channelName_, text);
}

void StatusPanel::create(plat::Window main, skin::SkinDocument& doc, skin::SkinDocument* commConfig, bool japaneseFont) {
  // Created even when "TimeRect" is missing, at the empty rectangle.
  clock_ = controls::CreateClock(main, rectOf(doc, kPanel, "TimeRect").value_or(plat::Rect{}), &doc);
  // Without a common configuration or its "DateDisplayFont", the clock is left with its own style.
  if (commConfig && clock_) {
    if (plat::FontPtr font = commConfig->getFont("FontConfig", "DateDisplayFont"))
      controls::SetClockStyle(clock_, font,
                              doc.getNumber("timedisplay", "Text_IsBlack").value_or(0) != 0 ? 0x000000 : 0xFFFFFF);
  }
  // A missing or zero-size "SignalRect" leaves signal_ null, so the indicator is never made and
  // later calls skip it.
  if (const auto r = rectOf(doc, kPanel, "SignalRect"); r && positive(*r))
    signal_ = controls::CreateSignalIndicator(main, *r, &doc);
  if (!batteryDisabled(doc)) battery_ = controls::CreateBatteryIndicator(main, batteryRect(doc), &doc);
  if (battery_) {
    // Until the engine reports (at the first live source), show what the
    // platform reports, the same figures the engine passes on.
    const plat::PowerStatus power = plat::powerStatus();
    plat::sendMessage(battery_, controls::BTM_SETLEVEL, power.batteryPercent);
    plat::sendMessage(battery_, controls::BTM_SETCHARGING, power.charging ? 1 : 0, 0);
  }
  // The slider stays disabled after creation; nothing here enables it.
  progress_ = controls::CreateSeekSlider(main, kProgressSliderId, rectOf(doc, kPanel, "ProgBarRect").value_or(plat::Rect{}),
                                         &doc);
  if (progress_) plat::enableWindow(progress_, false);
  // Both labels take their fonts from the same section, chosen once.
  const char* fonts = japaneseFont ? "JapaneseFontConfig" : "FontConfig";
  progressText_ = makeLine(main, doc, "ProgTextRect", kProgressTextId, kProgressTextFormat, "ProgTextIsBlack", commConfig,
                           fonts, "InfoBarFont");
  channelName_ = makeLine(main, doc, "ChannelNameInfoRect", kChannelNameId, kChannelNameFormat, "ChannelText_IsBlack",
                          commConfig, fonts, "MainWindowChannelNameFont");
}

void StatusPanel::layout(skin::SkinDocument& doc, const plat::DeviceContext* background) {
  if (clock_) {
    // Rectangles and the clock colour are read again, so a changed skin document moves and
    // recolours the children.
    plat::moveWindow(clock_, rectOf(doc, kPanel, "TimeRect").value_or(plat::Rect{}), false);
    controls::SetClockStyle(clock_, nullptr,
                            doc.getNumber("timedisplay", "Text_IsBlack").value_or(0) != 0 ? 0x000000 : 0xFFFFFF);
  }
  if (signal_) plat::moveWindow(signal_, rectOf(doc, kPanel, "SignalRect").value_or(plat::Rect{}), false);
  if (battery_) plat::moveWindow(battery_, batteryRect(doc), false);
  if (progress_) plat::moveWindow(progress_, rectOf(doc, kPanel, "ProgBarRect").value_or(plat::Rect{}), false);
  if (progressText_) plat::moveWindow(progressText_, rectOf(doc, kPanel, "ProgTextRect").value_or(plat::Rect{}), false);
  if (channelName_)
    plat::moveWindow(channelName_, rectOf(doc, kPanel, "ChannelNameInfoRect").value_or(plat::Rect{}), false);
  // Without a background the children are moved but keep whatever background they had.
  if (!background) return;
  for (plat::Window w : {clock_, signal_, battery_, progress_})
    if (w) controls::SetControlBackground(w, *background);
  // The lines draw over the main window's background under them.
  for (plat::Window w : {progressText_, channelName_})
    if (w) plat::sendMessage(w, controls::kMsgLabelCopyBackground, 0, reinterpret_cast<plat::LParam>(background));
}

void StatusPanel::show(bool visible) {
  // Stored so that signal events arriving later honour full screen.
  visible_ = visible;
  for (plat::Window w : {clock_, battery_, progress_, progressText_, channelName_})
    if (w) plat::showWindow(w, visible);
  // The signal needs its own flag too: e.g. show(true) after a "hide icon" event keeps it hidden.
  if (signal_) plat::showWindow(signal_, visible && signalShown_);
}

bool StatusPanel::handle(VexoEvent* event) {
  if (!event) return false;
  switch (event->type) {
    case VexoEventTimeChanged::kType: {
      // Example: hi 1 and low 0 give 4294967296; casting the low half through uint32_t keeps a
      // negative low value from spilling into the high word.
      const auto* e = static_cast<VexoEventTimeChanged*>(event);
      // The two halves of a 64-bit file-time difference.
      timeOffset_ = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(e->GetHiOffset())) << 32) |
                                         static_cast<uint32_t>(e->GetLowOffset()));
      if (clock_) controls::SetClockOffset(clock_, timeOffset_);
      return true;
    }
    case VexoEventSignalChanged::kType: {
      const auto* e = static_cast<VexoEventSignalChanged*>(event);
      // Value 0 shows the icon, 2 hides it, any other value keeps the previous choice.
      if (e->DisplaySignalIcon() == 0) signalShown_ = true;
      if (e->DisplaySignalIcon() == 2) signalShown_ = false;
      if (signal_) {
        plat::showWindow(signal_, visible_ && signalShown_);
        // The level is sent even while the indicator is hidden, so it is current when shown.
        plat::sendMessage(signal_, controls::SGM_SETLEVEL, e->GetSignalLevel());
      }
      return true;
    }
    case VexoEventBatteryStatus::kType: {
      const auto* e = static_cast<VexoEventBatteryStatus*>(event);
      if (battery_) {
        plat::sendMessage(battery_, controls::BTM_SETLEVEL, e->GetBatteryLevel());
        plat::sendMessage(battery_, controls::BTM_SETCHARGING, e->GetCharging() ? 1 : 0, 0);
      }
      return true;
    }
    // Unhandled events return false so the caller can pass them on.
    default:
      return false;
  }
}

}  // namespace tunora::mainwnd
