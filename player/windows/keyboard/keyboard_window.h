// The on-screen keyboard that asks for a short name: 26 capital letters, a
// backspace key, OK and cancel, and a label showing what was typed (at most
// kMaxKeyboardText characters). Its look is "KeyBoardWindow" of
// playlistskin.xml.
//
// Use: Create over an owner, place it (SetRect), Run (1 after OK, 0 after
// cancel, close or a quit request, which stays queued for the program's
// loop), read Text, destroy. Run pumps messages through the given filter
// first (the accelerator registry).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "app/skin/skin_document.h"
#include "controls/kit.h"
#include "plat/gfx/font.h"
#include "plat/message.h"
#include "plat/window.h"

namespace tunora::windows {

inline constexpr char16_t kKeyboardClass[] = u"KeyboardInputWindow";
inline constexpr int32_t kKeyboardLabelId = 17101;
inline constexpr int32_t kKeyboardCancelId = 17001, kKeyboardBackspaceId = 17002, kKeyboardOkId = 17003;
inline constexpr int32_t kKeyboardFirstKeyId = 17004;  // "A"; "Z" is 17029
inline constexpr int32_t kKeyboardKeys = 26;
inline constexpr size_t kMaxKeyboardText = 20;

struct KeyboardRequest {
  plat::Window owner;
  skin::SkinDocument* playlistSkin = nullptr;  // "KeyBoardWindow"
  skin::SkinDocument* commConfig = nullptr;    // the key font
  bool useJapaneseFont = false;
  std::function<bool(const plat::Message&)> filter;  // accelerators; may be empty
};

class KeyboardInputWindow {
 public:
  // Null when the window could not be made.
  static std::unique_ptr<KeyboardInputWindow> Create(const KeyboardRequest& request);
  ~KeyboardInputWindow();
  KeyboardInputWindow(const KeyboardInputWindow&) = delete;
  KeyboardInputWindow& operator=(const KeyboardInputWindow&) = delete;

  void SetRect(const plat::Rect& rect);
  int32_t Run();
  plat::String16 Text() const;

  plat::Window window() const { return window_; }
  plat::Window label() const { return label_; }
  plat::Window key(char16_t letter) const;
  bool running() const { return running_; }

 private:
  explicit KeyboardInputWindow(const KeyboardRequest& request) : request_(request) {}
  static plat::LResult windowProc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  bool build();
  void buildBackground();
  void command(int32_t id);
  void setText(const plat::String16& text);

  KeyboardRequest request_;
  skin::SkinDocument* skin_ = nullptr;
  plat::Window window_, label_;
  std::vector<plat::Window> buttons_;  // cancel, backspace, OK, then "A" .. "Z"
  plat::ImagePtr backgroundImage_;
  controls::MemoryBitmap background_;
  plat::FontPtr font_;
  bool running_ = false;
  int32_t result_ = 0;
};

}  // namespace tunora::windows
