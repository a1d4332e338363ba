// The interface every page of the skinned setting window implements, and the
// services the pages share.
//
// A page is a child window of the setting window placed at the skin's
// "SubPageBgRect". The setting window adds it once (AddPage: Hide, SetRect,
// the background image, OnAdded) and then drives it: Show / Hide when its tab
// is chosen, Apply / Cancel / Reset from the window's buttons. The thirteen
// operations are declared in slot order; a new page (brightness, scan)
// derives from VexoSettingWindowPage, implements the abstract ones and is
// handed to VexoSettingWindow::AddPage, which takes ownership.
//
// Rules every page keeps:
// - Apply writes only what the user changed since the page's last Show (or
//   what Reset put in place); a page never shown, or a combo left alone,
//   writes nothing.
// - Values read from the stores are range-checked before they select a combo
//   entry; a value that names no entry selects nothing and stays stored.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "VexoCore.h"
#include "app/skin/skin_document.h"
#include "plat/gfx/image.h"
#include "plat/message.h"
#include "plat/text.h"
#include "plat/window.h"
#include "vexo/mc.h"
#include "vexo/player_session.h"
#include "vexo/setting.h"
#include "vexo/string_loader.h"

namespace tunora::setting {

// What the setting window and its pages borrow from the application. Every
// pointer may be null; the pages then show and store nothing for that part.
struct SettingServices {
  IVexoCmnPlayerSession* session = nullptr;
  IVexoCmnSetting* store = nullptr;          // the user's settings
  IVexoCmnStringLoader* strings = nullptr;   // the string table
  skin::SkinDocument* skin = nullptr;        // settingskin.xml
  skin::SkinDocument* commConfig = nullptr;  // comm_config.xml (fonts)
  skin::SkinDocument* dialogSkin = nullptr;  // dialog.xml (message dialogs)
  // Opens the factory store ("Norvale"/"Default"); empty uses that store.
  std::function<McPtr<IVexoCmnSetting>()> openFactoryStore;
  // Keyboard accelerators of the application's message loop (true: consumed).
  std::function<bool(const plat::Message&)> translateAccelerator;

  // The text of a key in the current language (the key itself when missing).
  plat::String16 text(std::string_view key) const;
  // A font of comm_config.xml: "JapaneseFontConfig" while the session's
  // source uses the Japanese font, else "FontConfig".
  plat::FontPtr font(std::string_view key) const;
  // The stored DWORD at path, nullopt when it cannot be read.
  std::optional<uint32_t> storedDword(const char* path) const;
  McPtr<IVexoCmnSetting> factoryStore() const;
};

class VexoSettingWindowPage : public VexoObject {
 public:
  /*0*/ ~VexoSettingWindowPage() override = default;
  /*1*/ bool Event(VexoEvent* event) override { return VexoObject::Event(event); }
  // Stores the page's values; returns 1.
  /*2*/ virtual int32_t Apply() = 0;
  // Undoes what was not applied; returns 1.
  /*3*/ virtual int32_t Cancel() = 0;
  // Restores the factory values; returns 1.
  /*4*/ virtual int32_t Reset() = 0;
  /*5*/ virtual void Show() = 0;
  /*6*/ virtual void Hide() = 0;
  // Rectangle in the setting window's client coordinates.
  /*7*/ virtual void SetRect(const plat::Rect& rect) = 0;
  /*8*/ virtual plat::Rect GetRect() = 0;
  /*9*/ virtual bool IsAvailable() { return available_; }
  /*10*/ virtual void SetAvailable(bool available) { available_ = available; }
  // Builds what needs the setting window's background (given before this).
  /*11*/ virtual void OnAdded() = 0;
  // The tab's caption in the current language.
  /*12*/ virtual plat::String16 GetTitle() = 0;

  // The setting window's background image, given when the page is added.
  void SetBackgroundImage(plat::ImagePtr image, const plat::Rect& windowBackgroundRect) {
    background_ = std::move(image);
    backgroundRect_ = windowBackgroundRect;
  }
  // What the window asks of pages with special roles.
  virtual bool IsScanPage() const { return false; }
  // Apply and Reset are hidden while this page is shown (read-only pages).
  virtual bool HidesApplyAndReset() const { return false; }
  // The scan page's range and scan button (called by "prepare scan").
  virtual void PrepareScan() {}
  // The page's window (tests and the window's own bookkeeping).
  virtual plat::Window window() const = 0;

 protected:
  plat::ImagePtr background_;
  plat::Rect backgroundRect_;  // "WndBgRect": the size the image is drawn at

 private:
  bool available_ = true;
};

}  // namespace tunora::setting
