// A page of the setting dialog: a child dialog inside the frame's tab
// control, and a program object that hears program events. The frame calls
// these operations in the order its tabs need them.
#pragma once
#include "VexoCore.h"
#include "context.h"

namespace settingdlg {

class SettingPage : public VexoObject {
 public:
  SettingPage(DialogContext& ctx, int32_t resourceId) : ctx_(ctx), resourceId_(resourceId) {}
  ~SettingPage() override;

  bool Event(VexoEvent* event) override { return VexoObject::Event(event); }
  // Creates the page's child dialog in the frame (hidden until shown).
  virtual bool Create(plat::Window parent);
  virtual void Destroy();
  virtual int32_t Apply() { return 1; }
  virtual int32_t Cancel() { return 1; }
  virtual int32_t IsAvailable() { return 1; }
  void Show();
  void Hide();
  void Move(const plat::Rect& rect);
  virtual plat::String16 GetCaption() = 0;
  virtual int32_t CanActivate() { return 1; }
  virtual void OnShown() {}
  // Re-reads every text (after a language change).
  virtual void Refresh() { setTexts(); }

  plat::Window window() const { return window_; }
  bool created() const { return static_cast<bool>(window_); }

 protected:
  // After the controls exist: texts, then values.
  virtual void setTexts() {}
  virtual void fill() {}
  // Messages of the page's dialog; true when handled.
  virtual bool onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) { return false; }

  void setText(int32_t id, const char* key) { plat::setItemText(window_, id, ctx_.text(key)); }
  plat::Window item(int32_t id) const { return plat::dialogItem(window_, id); }

  DialogContext& ctx_;
  int32_t resourceId_;
  plat::Window window_;
};

using PagePtr = std::unique_ptr<SettingPage>;

// The pages, in tab order for the full dialog (or the scan page alone).
std::vector<PagePtr> makePages(DialogContext& ctx);

}  // namespace settingdlg
