#include "app/main_window/status_panel.h"

#include <string>

#include "controls/indicators.h"
#include "plat/power.h"

namespace tunora::mainwnd {
namespace {

constexpr const char* kPanel = "ControlPanelWindow";

std::optional<plat::Rect> rectOf(skin::SkinDocument& doc, const char* section, const char* key) {
  return doc.getRect(section, key);
}

bool positive(const plat::Rect& r) { return r.width() > 0 && r.height() > 0; }

plat::Rect batteryRect(skin::SkinDocument& doc) {
  return rectOf(doc, "BatteryWindow", "BatteryRect").value_or(plat::Rect{-1, -1, -1, -1});
}

bool batteryDisabled(skin::SkinDocument& doc) {
  for (const auto& [key, value] : doc.items("BatteryWindow"))
    if (key == "BatteryDisabled") return true;
  return false;
}

}  // namespace

void StatusPanel::create(plat::Window main, skin::SkinDocument& doc, skin::SkinDocument* commConfig) {
  clock_ = controls::CreateClock(main, rectOf(doc, kPanel, "TimeRect").value_or(plat::Rect{}), &doc);
  if (commConfig && clock_) {
    if (plat::FontPtr font = commConfig->getFont("FontConfig", "DateDisplayFont"))
      controls::SetClockStyle(clock_, font,
                              doc.getNumber("timedisplay", "Text_IsBlack").value_or(0) != 0 ? 0x000000 : 0xFFFFFF);
  }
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
  progress_ = controls::CreateSeekSlider(main, kProgressSliderId, rectOf(doc, kPanel, "ProgBarRect").value_or(plat::Rect{}),
                                         &doc);
  if (progress_) plat::enableWindow(progress_, false);
}

void StatusPanel::layout(skin::SkinDocument& doc, const plat::DeviceContext* background) {
  if (clock_) {
    plat::moveWindow(clock_, rectOf(doc, kPanel, "TimeRect").value_or(plat::Rect{}), false);
    controls::SetClockStyle(clock_, nullptr,
                            doc.getNumber("timedisplay", "Text_IsBlack").value_or(0) != 0 ? 0x000000 : 0xFFFFFF);
  }
  if (signal_) plat::moveWindow(signal_, rectOf(doc, kPanel, "SignalRect").value_or(plat::Rect{}), false);
  if (battery_) plat::moveWindow(battery_, batteryRect(doc), false);
  if (progress_) plat::moveWindow(progress_, rectOf(doc, kPanel, "ProgBarRect").value_or(plat::Rect{}), false);
  if (!background) return;
  for (plat::Window w : {clock_, signal_, battery_, progress_})
    if (w) controls::SetControlBackground(w, *background);
}

void StatusPanel::show(bool visible) {
  visible_ = visible;
  for (plat::Window w : {clock_, battery_, progress_})
    if (w) plat::showWindow(w, visible);
  if (signal_) plat::showWindow(signal_, visible && signalShown_);
}

bool StatusPanel::handle(VexoEvent* event) {
  if (!event) return false;
  switch (event->type) {
    case VexoEventTimeChanged::kType: {
      const auto* e = static_cast<VexoEventTimeChanged*>(event);
      // The two halves of a 64-bit file-time difference.
      timeOffset_ = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(e->GetHiOffset())) << 32) |
                                         static_cast<uint32_t>(e->GetLowOffset()));
      if (clock_) controls::SetClockOffset(clock_, timeOffset_);
      return true;
    }
    case VexoEventSignalChanged::kType: {
      const auto* e = static_cast<VexoEventSignalChanged*>(event);
      if (e->DisplaySignalIcon() == 0) signalShown_ = true;
      if (e->DisplaySignalIcon() == 2) signalShown_ = false;
      if (signal_) {
        plat::showWindow(signal_, visible_ && signalShown_);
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
    default:
      return false;
  }
}

}  // namespace tunora::mainwnd
