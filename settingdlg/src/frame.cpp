// The frame (resource 110) and the two exports. The frame lays the available
// pages into its tab control, switches pages (asking CanActivate first),
// applies or cancels every page, and follows language and source changes.
//
// Choices made for soundness:
//  - Closing the frame is Cancel: every page undoes what it already sent to
//    the engine (the close arrives as the command kIdCancel).
//  - After a source change, a page that becomes available is created then
//    (it may not have existed at start), and when the current page is no
//    longer available the first tab becomes current.
#include "VexoEvents.h"
#include "page.h"
#include "plat/controls.h"
#include "plat/window.h"
#include "vexo/setting_dlg.h"

namespace settingdlg {
namespace {

constexpr int32_t kIdTabs = 1020;
constexpr int32_t kIdOkButton = 1031;
constexpr int32_t kIdCancelButton = 1032;
constexpr int32_t kIdApplyButton = 1033;
constexpr uint32_t kMsgPagesShown = plat::kMsgUser + 1;

class Frame : public VexoObject {
 public:
  explicit Frame(DialogContext& ctx) : ctx_(ctx), pages_(makePages(ctx)) {}
  ~Frame() override = default;

  int32_t run(plat::Window parent) {
    const plat::DialogTemplate* t = resources().find(110);
    if (!t) return 0;
    plat::DialogParams p;
    p.dialog = t;
    p.owner = parent;
    p.proc = [this](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) { return onMessage(w, m, wp, lp); };
    const intptr_t result = plat::runModalDialog(p);
    ctx_.frame = plat::Window{};
    return result == 1 ? 1 : 0;
  }

  bool Event(VexoEvent* event) override {
    if (!ctx_.frame) return false;
    if (event->Type() == VexoEventLanguageChanged::kType) {
      setTexts();
      for (auto& page : pages_)
        if (page->created()) page->Refresh();
      rebuildTabs();
      plat::invalidate(ctx_.frame);
    } else if (event->Type() == VexoEventSourceChanged::kType) {
      rebuildTabs();
    }
    return false;
  }

 private:
  plat::Window tabs() const { return plat::dialogItem(ctx_.frame, kIdTabs); }

  void setTexts() {
    plat::setWindowText(ctx_.frame, ctx_.text("/SettingDlg/Caption"));
    plat::setItemText(ctx_.frame, kIdOkButton, ctx_.text("/SettingDlg/OK"));
    plat::setItemText(ctx_.frame, kIdCancelButton, ctx_.text("/SettingDlg/Cancel"));
    plat::setItemText(ctx_.frame, kIdApplyButton, ctx_.text("/SettingDlg/Apply"));
  }

  // Tabs for the pages available now; pages seen for the first time are
  // created. The current page stays current when it is still there.
  void rebuildTabs() {
    const plat::Window t = tabs();
    plat::tab::deleteAll(t);
    int32_t currentTab = plat::tab::kNone;
    for (size_t i = 0; i < pages_.size(); ++i) {
      SettingPage& page = *pages_[i];
      if (!page.IsAvailable()) {
        page.Hide();
        continue;
      }
      if (!page.created()) {
        if (!page.Create(ctx_.frame)) continue;
        page.Move(plat::tab::displayArea(t));
      }
      const int32_t index = plat::tab::insertItem(t, plat::tab::count(t), page.GetCaption(), i);
      if (static_cast<int32_t>(i) == current_) currentTab = index;
    }
    if (currentTab == plat::tab::kNone && plat::tab::count(t) > 0) currentTab = 0;
    plat::tab::select(t, currentTab);
    current_ = currentTab >= 0 ? static_cast<int32_t>(plat::tab::itemData(t, currentTab)) : -1;
    showCurrent();
  }

  void showCurrent() {
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (static_cast<int32_t>(i) == current_) pages_[i]->Show();
      else pages_[i]->Hide();
    }
  }

  void tabChanged() {
    const plat::Window t = tabs();
    const int32_t tab = plat::tab::selection(t);
    if (tab < 0) return;
    const int32_t wanted = static_cast<int32_t>(plat::tab::itemData(t, tab));
    if (wanted == current_) return;
    if (!pages_[static_cast<size_t>(wanted)]->CanActivate()) {
      // Back to the tab of the current page.
      for (int32_t i = 0; i < plat::tab::count(t); ++i)
        if (static_cast<int32_t>(plat::tab::itemData(t, i)) == current_) plat::tab::select(t, i);
      return;
    }
    current_ = wanted;
    showCurrent();
  }

  void applyAll() {
    for (auto& page : pages_)
      if (page->created() && page->IsAvailable()) page->Apply();
    if (ctx_.store) ctx_.store->Save();
  }

  void cancelAll() {
    for (auto& page : pages_)
      if (page->created() && page->IsAvailable()) page->Cancel();
  }

  bool onMessage(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    switch (m) {
      case plat::kMsgInitDialog:
        ctx_.frame = w;
        setTexts();
        current_ = -1;
        rebuildTabs();
        plat::postMessage(w, kMsgPagesShown);
        return true;
      case kMsgPagesShown:
        for (auto& page : pages_)
          if (page->created() && page->IsAvailable()) page->OnShown();
        return true;
      case plat::kMsgNotify: {
        const auto* h = reinterpret_cast<const plat::NotifyHeader*>(lp);
        if (h && h->id == kIdTabs && h->code == plat::tab::kSelChange) tabChanged();
        return true;
      }
      case plat::kMsgCommand:
        switch (plat::commandId(wp)) {
          case kIdOkButton:
            applyAll();
            plat::endDialog(w, 1);
            return true;
          case kIdApplyButton:
            applyAll();
            return true;
          case kIdCancelButton:
          case plat::kIdCancel:  // Escape and closing the window
            cancelAll();
            plat::endDialog(w, 0);
            return true;
          case plat::kIdOk:
            return true;  // only the OK button applies
          default:
            return false;
        }
      case plat::kMsgDestroy:
        for (auto& page : pages_)
          if (page->created()) page->Destroy();
        return false;
      default:
        return false;
    }
  }

  DialogContext& ctx_;
  std::vector<PagePtr> pages_;
  int32_t current_ = -1;
};

int32_t runFrame(DialogContext& ctx, plat::Window parent) {
  if (!ctx.strings || !ctx.store || !ctx.session || !ctx.sources) return 0;
  Frame frame(ctx);
  return frame.run(parent);
}

}  // namespace
}  // namespace settingdlg

extern "C" int32_t VexoSettingDlgDoSetting(IVexoCmnStringLoader* strings, IVexoCmnSetting* store,
                                           IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources,
                                           plat::Window parent) {
  settingdlg::DialogContext ctx;
  ctx.strings = strings;
  ctx.store = store;
  ctx.session = session;
  ctx.sources = sources;
  return settingdlg::runFrame(ctx, parent);
}

extern "C" int32_t VexoSettingDlgDoScan(IVexoCmnStringLoader* strings, IVexoCmnSetting* store,
                                        IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources,
                                        uint8_t autoStart, plat::Window parent) {
  settingdlg::DialogContext ctx;
  ctx.strings = strings;
  ctx.store = store;
  ctx.session = session;
  ctx.sources = sources;
  ctx.scanOnly = true;
  ctx.autoStart = autoStart != 0;
  return settingdlg::runFrame(ctx, parent);
}
