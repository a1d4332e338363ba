// The keyboard input window of the default skin, typed on with injected taps.
#include <gtest/gtest.h>

#include <string>

#include "window_fixture.h"
#include "windows/keyboard/keyboard_window.h"

namespace tunora::windows {
namespace {

// Fixture that builds the keyboard window from the playlist skin and the CommConfig document and
// sizes it to the full 800x480 screen; Create may give null, so callers assert first.
class KeyboardWindowTest : public testing::WindowFixture {
 protected:
  std::unique_ptr<KeyboardInputWindow> make() {
    KeyboardRequest r;
    r.owner = owner;
    r.playlistSkin = doc(skin::SkinDoc::Playlist);
    r.commConfig = doc(skin::SkinDoc::CommConfig);
    auto k = KeyboardInputWindow::Create(r);
    if (k) k->SetRect(plat::Rect{0, 0, 800, 480});
    return k;
  }
  // Each letter is typed by tapping the key button that k.key() returns for it.
  void type(KeyboardInputWindow& k, const std::u16string& letters) {
    for (char16_t c : letters) tap(k.key(c));
  }
};

TEST_F(KeyboardWindowTest, TypedNameComesBackAfterOk) {
  auto k = make();
  ASSERT_TRUE(k);
  bool ownerDisabled = false;
  then([&] {
    // While the keyboard runs, its owner is disabled; after Run it must be enabled again.
    ownerDisabled = !plat::isWindowEnabled(owner);
    type(*k, u"NEWS");
  });
  then([&] {
    EXPECT_EQ(plat::windowText(k->label()), u"NEWS");
    // The label shows the text in light pixels over the background.
    EXPECT_GT(colours(plat::windowRect(k->label())), 2u);
    EXPECT_GT(colours(plat::windowRect(k->key(u'A'))), 2u);  // face and letter
    shoot("keyboard_news.png");
    tap(plat::childById(k->window(), kKeyboardOkId));
  });
  // OK ends the run with 1 and the window is hidden, but its text stays readable.
  EXPECT_EQ(k->Run(), 1);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(plat::isWindowEnabled(owner));
  EXPECT_FALSE(plat::isWindowVisible(k->window()));
  EXPECT_EQ(k->Text(), u"NEWS");
}

TEST_F(KeyboardWindowTest, EditsAndEndings) {
  struct Case {
    const char* what;
    std::function<void(KeyboardInputWindow&)> act;
    int32_t result;
    std::u16string text;
  } cases[] = {
      {"21 letters keep the first 20",
       [this](KeyboardInputWindow& k) {
         // 21 letters are typed; only the first 20 are kept.
         type(k, u"ABCDEFGHIJKLMNOPQRSTU");
         tap(plat::childById(k.window(), kKeyboardOkId));
       },
       1, u"ABCDEFGHIJKLMNOPQRST"},
      {"backspace on empty, then on text",
       [this](KeyboardInputWindow& k) {
         // Backspace on empty text does nothing, then removes only the last of "XYZ".
         tap(plat::childById(k.window(), kKeyboardBackspaceId));
         type(k, u"XYZ");
         tap(plat::childById(k.window(), kKeyboardBackspaceId));
         tap(plat::childById(k.window(), kKeyboardOkId));
       },
       1, u"XY"},
      {"OK with nothing typed", [this](KeyboardInputWindow& k) { tap(plat::childById(k.window(), kKeyboardOkId)); }, 1,
       u""},
      {"cancel",
       [this](KeyboardInputWindow& k) {
         type(k, u"Q");
         // Cancel gives 0 yet Text() still returns what was typed.
         tap(plat::childById(k.window(), kKeyboardCancelId));
       },
       0, u"Q"},
      {"closed", [](KeyboardInputWindow& k) { plat::postMessage(k.window(), plat::kMsgClose, 0, 0); }, 0, u""},
  };
  for (const Case& c : cases) {
    auto k = make();
    ASSERT_TRUE(k);
    then([&] { c.act(*k); });
    EXPECT_EQ(k->Run(), c.result) << c.what;
    EXPECT_EQ(k->Text(), c.text) << c.what;
  }
}

TEST_F(KeyboardWindowTest, AQuitRequestEndsTheRunAndStaysQueued) {
  auto k = make();
  ASSERT_TRUE(k);
  then([&] {
    type(*k, u"AB");
    // The quit is posted during the run after two letters, with code 5.
    plat::postQuitMessage(5);
  });
  EXPECT_EQ(k->Run(), 0);
  // Even on a quit the owner gets enabled again.
  EXPECT_TRUE(plat::isWindowEnabled(owner));
  int code = 0;
  EXPECT_TRUE(plat::quitRequested(&code));
  EXPECT_EQ(code, 5);
  plat::Message m;
  while (plat::getMessage(&m)) plat::dispatchMessage(m);
}

TEST_F(KeyboardWindowTest, KeysPassTheFilterFirst) {
  int filtered = 0;
  KeyboardRequest r;
  r.owner = owner;
  r.playlistSkin = doc(skin::SkinDoc::Playlist);
  // The filter counts key-down messages and returns false; the test requires at least one such
  // message to reach it while the keyboard runs. No CommConfig document is set here.
  r.filter = [&](const plat::Message& m) {
    if (m.message == plat::kMsgKeyDown) ++filtered;
    return false;
  };
  auto k = KeyboardInputWindow::Create(r);
  ASSERT_TRUE(k);
  k->SetRect(plat::Rect{0, 0, 800, 480});
  then([&] {
    plat::injectKey(plat::kKeyReturn);
  });
  then([&] { tap(plat::childById(k->window(), kKeyboardCancelId)); });
  EXPECT_EQ(k->Run(), 0);
  EXPECT_GE(filtered, 1);
}

}  // namespace
}  // namespace tunora::windows
