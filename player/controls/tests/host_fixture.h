// A host window for the kit's scroll bars, lists, combo and indicators: it
// keeps what they tell it (notifications, scroll information, rows drawn),
// paints list rows like a real owner and builds small skins in memory over
// images written to a temporary program directory.
#pragma once
#include <string>
#include <vector>

#include "app/skin/skin_document.h"
#include "controls/kit_messages.h"
#include "controls/owner_list.h"
#include "controls/skin_button.h"
#include "fixture.h"

namespace tunora::controls::testing {

// Holds one message kept by the host with its parameters as they arrived.
struct Received {
  uint32_t message;
  plat::WParam wParam;
  plat::LParam lParam;
};

// Holds one owner-drawn row: its item id, state bits and item data.
struct RowDraw {
  int32_t itemId;
  uint32_t state;
  uintptr_t data;
};

class HostFixture : public KitFixture {
 protected:
  // The class procedure is a captureless lambda and cannot hold this, so it reaches the running
  // fixture through this pointer; when the pointer is null it falls back to the default procedure.
  static inline HostFixture* current = nullptr;

  void SetUp() override {
    KitFixture::SetUp();
    current = this;
    // The class is registered once per test program; later tests reuse it and are reached through
    // current.
    if (!plat::isClassRegistered(u"ControlTestHost")) {
      plat::WindowClass c;
      c.name = u"ControlTestHost";
      c.proc = [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
        return current ? current->handle(w, m, wp, lp) : plat::defaultWindowProc(w, m, wp, lp);
      };
      c.background = plat::ClassBackground{plat::ClassBackground::Kind::Color, 0x101820};
      plat::registerClass(c);
    }
    plat::CreateWindowParams p;
    p.className = u"ControlTestHost";
    p.style = plat::kStyleVisible | plat::kStyleClipChildren;
    p.rect = plat::Rect{0, 0, 800, 480};
    parent = plat::createWindow(p);
    ASSERT_TRUE(parent);
  }
  void TearDown() override {
    // The parent is destroyed and its messages pumped while current is still set, so those last
    // messages still reach handle.
    plat::destroyWindow(parent);
    plat::pumpPendingMessages();
    current = nullptr;
    KitFixture::TearDown();
  }

  // Draw-item and scroll-information messages are answered here without the default procedure. Any
  // other message goes to the default procedure, after being recorded if its kind is kept.
  plat::LResult handle(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::kMsgDrawItem) {
      const auto* base = reinterpret_cast<const plat::DrawItemRecord*>(lp);
      if (base && base->controlType == kDrawItemControlListRow) {
        const auto* r = reinterpret_cast<const ListDrawRecord*>(lp);
        rows.push_back({r->itemId, r->item.state, r->itemData});
        // A list row is filled with the low 24 bits of its item data as a colour, so data
        // 0x12345678 paints 0x345678 and a row with no data paints 0.
        r->item.dc->fillRect(r->item.rect, r->itemData ? static_cast<plat::ColorRef>(r->itemData & 0xFFFFFF) : 0);
        return 1;
      }
      if (base && plat::className(plat::parentOf(base->window)) == kButtonListClass) {
        const auto* r = reinterpret_cast<const ListDrawRecord*>(lp);
        rows.push_back({r->itemId, r->item.state, r->itemData});
        const auto* text = reinterpret_cast<const char16_t*>(r->itemData);
        // A button-list row takes its text from the item data, or an empty string when that is
        // null, before the button draws.
        SetSkinButtonText(base->window, text ? text : u"");
        DrawSkinButton(r->item, base->window);
        return 1;
      }
      return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
    }
    if (m == SBM_SETSCROLLINFO) {
      // The ScrollInfo is copied because only a pointer comes with the message; a null pointer is
      // skipped.
      if (const auto* info = reinterpret_cast<const ScrollInfo*>(lp)) scrollInfos.push_back(*info);
      return 0;
    }
    // The kept kinds are scroll and command messages, mouse down and up, and the user range below
    // the registered messages.
    if (m == plat::kMsgVScroll || m == plat::kMsgCommand || m == plat::kMsgMouseDown || m == plat::kMsgMouseUp || (m >= plat::kMsgUser && m < plat::kMsgRegisteredFirst))
      messages.push_back({m, wp, lp});
    return plat::defaultWindowProc(w, m, wp, lp);
  }

  size_t count(uint32_t message) const {
    size_t n = 0;
    for (const Received& r : messages) n += r.message == message;
    return n;
  }
  std::vector<Received> of(uint32_t message) const {
    std::vector<Received> out;
    for (const Received& r : messages)
      if (r.message == message) out.push_back(r);
    return out;
  }
  // Pumps and repaints everything, collecting the rows drawn.
  void paintAll() {
    // rows is cleared first so it holds only the rows drawn in this pass.
    rows.clear();
    plat::pumpPendingMessages();
    screen.compose();
  }
  // A skin document over the fixture's program directory: `pictures` are
  // (id, file under img/) pairs, `sections` the <Window> elements.
  bool openSkin(const std::string& pictures, const std::string& sections) {
    // The pictures and sections are wrapped in one <Skin> document and parsed from memory against
    // the fixture's program device.
    const std::string xml = "<Skin><Picture>" + pictures + "</Picture>" + sections + "</Skin>";
    return doc.openMemory(xml, dev.progDevice());
  }
  static std::string picture(int id, const std::string& file) {
    return "<Item id=\"" + std::to_string(id) + "\" value=\"img\\" + file + "\"/>";
  }

  plat::Window parent;
  std::vector<Received> messages;
  std::vector<ScrollInfo> scrollInfos;
  std::vector<RowDraw> rows;
  skin::SkinDocument doc;
};

}  // namespace tunora::controls::testing
