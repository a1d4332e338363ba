// The item model both kit lists share: pointer-sized item values, the first
// visible item (top), rows per page, the selected and the pressed item.
// Windows drive it and turn its answers into repaints and notifications.
//
// The selection and the pressed mark are kept as item indexes, not rows, so
// scrolling, deleting and sorted inserts keep them on their items; the row
// of an item is always index - top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tunora::controls {

inline constexpr int32_t kListGrowth = 512;
// Items a list holds at most; inserting beyond fails like a failed growth.
inline constexpr int32_t kListMaxItems = 1 << 20;

class ListCore {
 public:
  explicit ListCore(int32_t maxItems = kListMaxItems);

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  int32_t capacity() const { return capacity_; }
  int32_t top() const { return top_; }
  int32_t rows() const { return rows_; }
  int32_t selected() const { return selected_; }  // -1 none
  int32_t pressed() const { return pressed_; }    // -1 none
  uintptr_t item(int32_t index) const;            // 0 out of range
  bool setItem(int32_t index, uintptr_t value);
  bool onPage(int32_t index) const { return index >= top_ && index < top_ + rows_; }
  // Largest top that still fills a page.
  int32_t maxTop() const;

  void setRows(int32_t rows);
  // Inserts at index (0..count); -1 when index is out of range or the list
  // cannot grow. Selection and pressed mark stay on their items.
  int32_t insert(int32_t index, uintptr_t value);
  // Inserts before the first item that `less(value, item)`; -1 when full.
  int32_t insertSorted(uintptr_t value, const std::function<bool(uintptr_t, uintptr_t)>& less);
  struct Removal {
    bool removed = false;
    bool selectionChanged = false;  // the selected item went, or its index moved
  };
  // Removes an item; the selection stays on its item (none when it was the
  // removed one) and top stays in range.
  Removal remove(int32_t index);
  void clear();

  struct Selection {
    bool valid = true;        // false: index >= count
    bool changed = false;     // the selected item changed
    bool scrolled = false;    // top moved to bring it on the page
  };
  // index < 0 clears; an index off the page scrolls so it becomes the first
  // (above) or last (below) row; pageMode puts top on a page boundary.
  Selection select(int32_t index, bool pageMode = false);
  // One item up or down; false at the ends or with nothing selected.
  bool moveSelection(int delta, bool* scrolled);
  void setPressed(int32_t index) { pressed_ = index; }

  // Applies a scroll code (0 line up, 1 line down, 2 page up, 3 page down,
  // 5 thumb track to `position`); returns how far top moved (+ down).
  int32_t scroll(uint16_t code, int32_t position);
  void setTop(int32_t top);

 private:
  bool grow();
  std::vector<uintptr_t> items_;
  int32_t maxItems_;
  int32_t capacity_ = kListGrowth;
  int32_t top_ = 0;
  int32_t rows_ = 1;
  int32_t selected_ = -1;
  int32_t pressed_ = -1;
};

// Rows of an owner list: height / rowHeight, one more when the remainder is
// at least half a row; 0 for a row height below 1.
int32_t OwnerListRows(int32_t listHeight, int32_t rowHeight);
// Rows of a button-row list: height / rowHeight, one more when what is left
// after rows x (rowHeight + gap) still holds a row; times the column factor
// (0 counts as 1); never more than the row buttons there are.
int32_t ButtonListRows(int32_t listHeight, int32_t rowHeight, int32_t rowGap, int32_t columns, int32_t buttons);

}  // namespace tunora::controls
