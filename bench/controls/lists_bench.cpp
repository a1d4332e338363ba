// List and scroll-bar figures on the headless screen, with a host built the
// way the windows build theirs (the host draws each row with a fill and its
// text, passes the scroll bar's reports to the list and the list's scroll
// information to the bar):
// - list_page_scroll_ms: one page down of an owner list of 5,000 items,
//   through to the repainted rows;
// - list_sorted_fill_ms: 5,000 sorted inserts of distinct texts in random
//   order into an owner list;
// - thumb_drag_step_ms: one pointer move of a thumb drag, through the list
//   scrolling and the repaint of both.
// Prints `figure` lines; --quick runs fewer rounds.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/skin/image_cache.h"
#include "app/tests/skin_fixture.h"
#include "common/bench_timing.h"
#include "controls/owner_list.h"
#include "controls/scroll_bar.h"
#include "controls/skin_button.h"
#include "plat/gfx/dc.h"
#include "plat/gfx/window_surfaces.h"
#include "plat/input.h"

namespace {

using namespace tunora::controls;

plat::Window g_list, g_bar;
std::vector<std::u16string>* g_texts = nullptr;
int g_rowsDrawn = 0;

plat::LResult hostProc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  switch (m) {
    case plat::kMsgDrawItem: {
      const auto* r = reinterpret_cast<const ListDrawRecord*>(lp);
      if (r->item.controlType != kDrawItemControlListRow) return HandleSkinButtonDrawItem(w, lp) ? 1 : 0;
      r->item.dc->fillRect(r->item.rect, (r->item.state & row_state::kCurrent) ? 0x604020 : 0x202020);
      if (const auto* text = reinterpret_cast<const char16_t*>(r->itemData)) {
        plat::Rect t = r->item.rect;
        r->item.dc->setTextColor(0xFFFFFF);
        r->item.dc->setBackgroundMode(plat::BackgroundMode::Transparent);
        r->item.dc->drawText(text, &t, plat::text_format::kSingleLine | plat::text_format::kVCenter);
      }
      ++g_rowsDrawn;
      return 1;
    }
    case SBM_SETSCROLLINFO:
      if (g_bar) plat::sendMessage(g_bar, SBM_SETSCROLLINFO, 1, lp);
      return 0;
    case plat::kMsgVScroll:
      if (g_list) plat::sendMessage(g_list, plat::kMsgVScroll, wp, 0);
      return 0;
    default:
      return plat::defaultWindowProc(w, m, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = bench::quickRun(argc, argv);
  const int rounds = quick ? 9 : 41;
  constexpr int kItems = 5000;

  tunora::skin::testing::TempDevice dev;
  plat::Screen screen{plat::Size{800, 480}};
  screen.install();
  tunora::skin::imageCache().setEnabled(true);

  plat::WindowClass host;
  host.name = u"ListBenchHost";
  host.proc = hostProc;
  plat::registerClass(host);
  plat::CreateWindowParams p;
  p.className = host.name;
  p.style = plat::kStyleVisible | plat::kStyleClipChildren;
  p.rect = plat::Rect{0, 0, 800, 480};
  const plat::Window top = plat::createWindow(p);

  std::vector<std::u16string> texts;
  texts.reserve(kItems);
  for (int i = 0; i < kItems; ++i) texts.push_back(u"チャンネル " + plat::utf8ToUtf16(std::to_string(100000 + i)));
  std::vector<int> order(kItems);
  for (int i = 0; i < kItems; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  g_texts = &texts;

  // Sorted fill: a fresh list each round.
  const double fillNs = bench::medianNs(quick ? 3 : 9, 1, [&] {
    const plat::Window list = CreateOwnerList(top, 0, 0, 700, 420);
    plat::sendMessage(list, LB_SETITEMHEIGHT, 0, 42);
    for (int i : order)
      plat::sendMessage(list, OL_INSERTSORTED, 0,
                        reinterpret_cast<plat::LParam>(texts[static_cast<size_t>(i)].c_str()));
    plat::destroyWindow(list);
  });

  g_list = CreateOwnerList(top, 0, 0, 700, 420);
  g_bar = CreateLineScrollBar(top, plat::Rect{700, 0, 756, 420}, 0, nullptr);
  plat::sendMessage(g_list, LB_SETITEMHEIGHT, 0, 42);
  for (int i = 0; i < kItems; ++i)
    plat::sendMessage(g_list, OL_INSERT, static_cast<plat::WParam>(i),
                      reinterpret_cast<plat::LParam>(texts[static_cast<size_t>(i)].c_str()));
  plat::pumpPendingMessages();
  screen.compose();

  const double pageNs = bench::medianNs(rounds, 20, [&] {
    if (plat::sendMessage(g_list, LB_GETTOPINDEX) >= kItems - 20) plat::sendMessage(g_list, plat::kMsgVScroll, packScroll(SB_THUMBTRACK, 0));
    plat::sendMessage(g_list, plat::kMsgVScroll, packScroll(SB_PAGEDOWN, 0));
    plat::updateWindow(g_list);
  });

  // Thumb drag: down on the thumb, then moves of 5 pixels (past the jitter
  // filter), each followed by the repaint of list and bar.
  plat::sendMessage(g_list, plat::kMsgVScroll, packScroll(SB_THUMBTRACK, 0));
  plat::pumpPendingMessages();
  ScrollBarView view;
  GetScrollBarView(g_bar, &view);
  const int32_t x = 728;
  int32_t y = (view.thumb.top + view.thumb.bottom) / 2;
  plat::injectMouseDown(plat::Point{x, y});
  plat::pumpPendingMessages();
  int direction = 5;
  const double dragNs = bench::medianNs(rounds, 20, [&] {
    if (y > 400) direction = -5;
    if (y < 60) direction = 5;
    y += direction;
    plat::injectMouseMove(plat::Point{x, y});
    plat::pumpPendingMessages();
    plat::updateWindow(g_list);
    plat::updateWindow(g_bar);
  });
  plat::injectMouseUp(plat::Point{x, y});
  plat::pumpPendingMessages();

  std::printf("figure list_page_scroll_ms %.4f ms\n", pageNs / 1e6);
  std::printf("figure list_sorted_fill_ms %.3f ms\n", fillNs / 1e6);
  std::printf("figure thumb_drag_step_ms %.4f ms\n", dragNs / 1e6);
  std::fprintf(stderr, "rows drawn: %d\n", g_rowsDrawn);
  plat::destroyWindow(top);
  tunora::skin::imageCache().clear();
  return g_rowsDrawn > 0 ? 0 : 1;
}
