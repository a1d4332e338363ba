// The programme guide: a full window listing the events of the current
// channel for today as a page of skinned rows (`VexoESGWindow`, which the
// main window shows instead of the channel list when "ChannellistWindow"/
// "ChannelListStyle" of channelskin.xml is "ESG"), the information window of
// the event chosen in it (`VexoESGEventInfoWindow`) and the guide's small
// video area (`VexoESGVideoWindow`).
//
// Skin: section "ChannellistWindow" of the main document ("ChListBkImg",
// "ChListBkImgRect", "ChannelListTitleRect", "ExitButtonRect",
// "ExitButtonImage0..3", "EvtRichListRect", "EvtOwnerListRect",
// "EvtListScrolllBarRect", "EvtListRowHeight", "EvtOwnerListLineNum",
// "EvtOwnerListRowGap", "EvtOwnerListLineGap", "EvtListScrolllBarTextOffset",
// "EvtInfoBkImg", "EvtInfoBkImgRect", "EvtInfoWindowEvtRect",
// "EvtInfoWindowEvtInfoRect", "EvtInfoTextColor"), the rows' "BtnOwnList210",
// the page scroll bar's "ScrollBar200"; the video window's
// "ControlPanelWindow"/"CPWndLowSignalImg".
//
// Choices where the plain reading goes wrong:
// - Only the events that start today are listed, as in the programme list.
// - The shown channel and the events are references of the guide's own,
//   released on refill, scan end, player closed and destruction.
// - The video window hears signal quality on the engine's thread: there it
//   only records the quality and posts itself a message; hiding or showing
//   the video and redrawing happen on the user-interface thread.
// - The skin names no rectangle for the video window: the guide makes it
//   at "ChannellistWindow"/"EvtVideoRect" when a skin has that key, else with
//   no size (it still follows the signal and the session's video).
// - The information window's title is its window text.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "controls/owner_list.h"
#include "plat/window.h"
#include "windows/chlist/channel_list.h"
#include "windows/chlist/channel_session.h"

namespace tunora::windows {

inline constexpr char16_t kEsgWindowClass[] = u"ESGWindow";
inline constexpr char16_t kEsgVideoWindowClass[] = u"ESGVideoWindow";
inline constexpr char16_t kEsgInfoWindowClass[] = u"ESGEventInfoWindow";
inline constexpr int32_t kGuideFirstRowId = 210, kGuideScrollBarId = 200;
inline constexpr uint16_t kGuideExitId = 8001, kInfoExitId = 9002;
// The video window's own message: apply the last signal quality.
inline constexpr uint32_t kMsgApplySignalQuality = 0x400 + 0x3A1;

struct GuideContext {
  plat::Window owner;                          // the main window
  skin::SkinDocument* mainDocument = nullptr;  // "ChannellistWindow", "BtnOwnList210", "ScrollBar200"
  skin::SkinDocument* commConfig = nullptr;    // fonts; may be null
  ChannelListSession* session = nullptr;
  std::function<plat::String16(std::string_view key)> text;
  // Session calls of the video window.
  std::function<uint32_t()> sessionMode;
  std::function<void(bool show)> showVideo;
};

// The small video area: black, or the low-signal picture while reception is poor.
class VexoESGVideoWindow final : public VexoObject {
 public:
  explicit VexoESGVideoWindow(const GuideContext& context) : context_(context) {}
  ~VexoESGVideoWindow() override;
  bool Create(plat::Window parent, const plat::Rect& rect);
  // Any thread: signal quality 43 is recorded and applied on the window's thread.
  bool Event(VexoEvent* event) override;
  plat::Window window() const { return window_; }
  bool lowSignal() const { return low_; }
  bool hasImage() const { return static_cast<bool>(image_); }

 private:
  static plat::LResult proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  void apply();
  const GuideContext& context_;
  plat::Window window_;
  plat::ImagePtr image_;
  std::atomic<int> quality_{-1};
  bool low_ = false;
};

// The time, name and description of the event chosen in the guide.
class VexoESGEventInfoWindow {
 public:
  explicit VexoESGEventInfoWindow(const GuideContext& context) : context_(context) {}
  ~VexoESGEventInfoWindow();
  bool Create();
  void ShowEvent(IZantProgramme* event);
  void Hide();
  plat::Window window() const { return window_; }
  const plat::String16& eventLabel() const { return eventLabel_; }
  const plat::String16& infoLabel() const { return infoLabel_; }

 private:
  static plat::LResult proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  void paint();
  const GuideContext& context_;
  plat::Window window_;
  plat::String16 eventLabel_, infoLabel_;
};

class VexoESGWindow final : public VexoChannelList {
 public:
  explicit VexoESGWindow(GuideContext context);
  ~VexoESGWindow() override;
  bool Create();

  bool Event(VexoEvent* event) override;
  void SetRect(const plat::Rect& rect) override;
  plat::Rect GetRect() const override;
  void Show() override;
  void ShowDetails() override {}
  void Hide() override;

  plat::Window window() const { return window_; }
  plat::Window list() const { return list_; }
  int32_t rowCount() const;
  IZantProgramme* rowEvent(int32_t row) const;
  IZantChannel* channel() const { return channel_; }
  VexoESGEventInfoWindow& info() { return info_; }
  VexoESGVideoWindow* video() const { return video_.get(); }
  // What a click on row button `index` does.
  void SelectRow(int32_t index);
  // The event label text: "HH:MM " + name, or the name alone without a time.
  static plat::String16 EventLabel(IZantProgramme* event);

 private:
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  static plat::LResult panelProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handleWindow(uint32_t message, plat::WParam wp, plat::LParam lp);
  plat::LResult handlePanel(uint32_t message, plat::WParam wp, plat::LParam lp);
  void followCurrentChannel();
  void refill();
  void clear();
  void releaseChannel();
  void drawRow(const controls::ListDrawRecord& record);
  plat::Rect rect(const std::string& key) const;

  GuideContext context_;
  plat::Window window_, panel_, list_, bar_;
  IZantChannel* channel_ = nullptr;
  int32_t current_ = -1;  // the row selected again after each refill
  VexoESGEventInfoWindow info_{context_};
  std::unique_ptr<VexoESGVideoWindow> video_;
};

}  // namespace tunora::windows
