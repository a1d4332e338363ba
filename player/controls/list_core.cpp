/*
 * Keeps item values in a vector whose growth is capped by a separate capacity counter, stepped by
 * kListGrowth up to maxItems_. The selected and pressed indexes are shifted on insert and remove
 * so they stay on their items. setRows, remove, scroll and setTop keep top within 0..maxTop(),
 * while select and moveSelection move top to bring the selection onto the page. OwnerListRows and
 * ButtonListRows turn pixel heights into the row count that a window passes to setRows.
 */
#include "controls/list_core.h"

#include <algorithm>
#include <new>

namespace tunora::controls {

ListCore::ListCore(int32_t maxItems) : maxItems_(std::max(maxItems, 1)) {
  capacity_ = std::min(kListGrowth, maxItems_);
  items_.reserve(static_cast<size_t>(capacity_));
}

uintptr_t ListCore::item(int32_t index) const {
  return (index >= 0 && index < count()) ? items_[static_cast<size_t>(index)] : 0;
}

bool ListCore::setItem(int32_t index, uintptr_t value) {
  if (index < 0 || index >= count()) return false;
  items_[static_cast<size_t>(index)] = value;
  return true;
}

int32_t ListCore::maxTop() const { return std::max(0, count() - rows_); }

void ListCore::setRows(int32_t rows) {
  rows_ = std::max(rows, 1);
  top_ = std::clamp(top_, 0, maxTop());
}

// Example: with 512 items and a capacity of 512, the next insert reserves 1024. A reserve that
// throws leaves capacity_ unchanged, so the insert returns -1.
bool ListCore::grow() {
  if (count() < capacity_) return true;
  if (capacity_ >= maxItems_) return false;
  const int32_t next = std::min(capacity_ + kListGrowth, maxItems_);
  try {
    items_.reserve(static_cast<size_t>(next));
  } catch (const std::bad_alloc&) {
    return false;  // the old items stay as they were
  }
  capacity_ = next;
  return true;
}

int32_t ListCore::insert(int32_t index, uintptr_t value) {
  if (index < 0 || index > count() || !grow()) return -1;
  items_.insert(items_.begin() + index, value);
  // Indexes at or after the insertion point move down one: a selection of 3 with an insert at 3
  // becomes 4. A value of -1 is never shifted, because index is never negative here.
  if (selected_ >= index) ++selected_;
  if (pressed_ >= index) ++pressed_;
  return index;
}

int32_t ListCore::insertSorted(uintptr_t value, const std::function<bool(uintptr_t, uintptr_t)>& less) {
  // The items must already be ordered by `less`; upper_bound places the new value after any equal
  // ones.
  const auto at = std::upper_bound(items_.begin(), items_.end(), value, less);
  return insert(static_cast<int32_t>(at - items_.begin()), value);
}

ListCore::Removal ListCore::remove(int32_t index) {
  Removal r;
  if (index < 0 || index >= count()) return r;
  items_.erase(items_.begin() + index);
  r.removed = true;
  if (selected_ == index) {
    selected_ = -1;
    r.selectionChanged = true;
  } else if (selected_ > index) {
    --selected_;
    r.selectionChanged = true;
  }
  if (pressed_ == index) pressed_ = -1;
  else if (pressed_ > index) --pressed_;
  // Removing an item above the page pulls top up by one, so the same items stay visible.
  if (index < top_) --top_;
  top_ = std::clamp(top_, 0, maxTop());
  return r;
}

void ListCore::clear() {
  items_.clear();
  top_ = 0;
  selected_ = -1;
  pressed_ = -1;
}

ListCore::Selection ListCore::select(int32_t index, bool pageMode) {
  Selection r;
  if (index >= count()) {
    r.valid = false;
    return r;
  }
  if (index < 0) {
    r.changed = selected_ != -1;
    selected_ = -1;
    return r;
  }
  const int32_t oldTop = top_;
  if (pageMode) {
    // Example: with 4 rows, index 9 gives top 8, the start of the page that holds it.
    top_ = rows_ * (index / rows_);
    pressed_ = index;
  } else if (index < top_) {
    top_ = index;
  } else if (index >= top_ + rows_) {
    // Example: with top 0 and 4 rows, index 9 gives top 6, so the item lands on the last row.
    top_ = index - rows_ + 1;
  }
  r.scrolled = top_ != oldTop;
  r.changed = selected_ != index;
  selected_ = index;
  return r;
}

bool ListCore::moveSelection(int delta, bool* scrolled) {
  if (scrolled) *scrolled = false;
  if (selected_ < 0) return false;
  const int32_t next = selected_ + (delta < 0 ? -1 : 1);
  if (next < 0 || next >= count()) return false;
  selected_ = next;
  if (!onPage(next)) {
    top_ = next < top_ ? next : next - rows_ + 1;
    if (scrolled) *scrolled = true;
  }
  return true;
}

int32_t ListCore::scroll(uint16_t code, int32_t position) {
  const int32_t old = top_;
  // Codes other than 0, 1, 2, 3 and 5 leave top alone and return 0. Page down example: count 10,
  // rows 4 and top 4 give min(8, 6) = 6, and the call returns 2.
  switch (code) {
    case 0:
      if (top_ > 0) --top_;
      break;
    case 1:
      if (top_ + rows_ < count()) ++top_;
      break;
    case 2:
      if (top_ > 0) top_ = std::max(top_ - rows_, 0);
      break;
    case 3:
      if (count() - rows_ > top_) top_ = std::min(top_ + rows_, count() - rows_);
      break;
    case 5:
      top_ = std::clamp(position, 0, maxTop());
      break;
    default:
      break;
  }
  return top_ - old;
}

void ListCore::setTop(int32_t top) { top_ = std::clamp(top, 0, maxTop()); }

int32_t OwnerListRows(int32_t listHeight, int32_t rowHeight) {
  if (rowHeight < 1 || listHeight < 0) return 0;
  const int32_t rows = listHeight / rowHeight;
  // Example with a row height of 30: a height of 100 leaves 10, under half a row, so 3 rows; a
  // height of 110 leaves 20, so 4 rows.
  return rows + ((listHeight % rowHeight) * 2 >= rowHeight && listHeight % rowHeight != 0 ? 1 : 0);
}

int32_t ButtonListRows(int32_t listHeight, int32_t rowHeight, int32_t rowGap, int32_t columns, int32_t buttons) {
  if (rowHeight < 1 || listHeight < 0) return 0;
  int64_t rows = listHeight / rowHeight;
  if (listHeight - rows * (static_cast<int64_t>(rowHeight) + rowGap) >= rowHeight) ++rows;
  // Example: height 100, row 30 and gap 4 give 3 rows, and 100 - 3*34 is below 30, so no extra
  // row. Two columns make 6, clamped to 5 when there are 5 buttons.
  if (columns > 1) rows *= columns;
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 0, std::max(buttons, 0)));
}

}  // namespace tunora::controls
