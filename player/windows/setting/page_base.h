// What the skinned pages share: the page window (a child of the setting
// window), its background (the setting window's picture under the page),
// labels and combos laid out from the page's skin section, and the record of
// which combos the user touched since the page was last shown.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/kit.h"
#include "windows/setting/setting_page.h"

namespace tunora::setting {

// Label text format: single line, vertically centred, end ellipsis, left.
inline constexpr uint32_t kLabelFormat = 0x8824;

class SkinnedSettingPage : public VexoSettingWindowPage {
 public:
  ~SkinnedSettingPage() override;

  void Show() override;
  void Hide() override;
  void SetRect(const plat::Rect& rect) override;
  plat::Rect GetRect() override;
  void OnAdded() override;
  plat::Window window() const override { return window_; }

  // The combo with this control id (null when it was not made).
  plat::Window combo(int32_t id) const;
  plat::Window label(int32_t id) const;

 protected:
  SkinnedSettingPage(const SettingServices& services, plat::Window parent, const char16_t* className,
                     const char* section);

  // Creates a label at the section's rectangle key with the page font.
  plat::Window addLabel(int32_t id, const char* rectKey);
  void layOutLabel(int32_t id, const char* rectKey, plat::ColorRef color, uint32_t format,
                   plat::StringView16 text);
  plat::Window addCombo(int32_t id, const char* rectKey);
  // Gives the combo the page font (or its section's "Font" when there is none).
  void setComboFont(int32_t id);
  void resetCombo(int32_t id);
  void addComboEntry(int32_t id, plat::StringView16 text);
  // Selects the entry; an index outside the entries selects nothing.
  void selectComboEntry(int32_t id, int64_t index);
  int32_t comboSelection(int32_t id) const;
  int32_t comboCount(int32_t id) const;
  // Whether the user chose an entry of the combo since touches were cleared.
  bool touched(int32_t id) const;
  void setTouched(int32_t id, bool on);
  void clearTouches() { touched_.clear(); }
  // A colour of the page's section ("r,g,b"), white when missing.
  plat::ColorRef sectionColor(const char* key) const;
  std::optional<plat::Rect> sectionRect(const char* key) const;
  // Called after the page background exists (labels and combos take it).
  void spreadBackground();

  virtual void onComboChosen(int32_t /*id*/) {}

  const SettingServices& services_;
  plat::Window parent_;
  plat::Window window_;
  const char* section_;
  plat::FontPtr font_;
  controls::MemoryBitmap ground_;

 private:
  static plat::LResult proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
  struct Control {
    int32_t id;
    plat::Window window;
    bool isCombo;
  };
  std::vector<Control> controls_;
  std::vector<int32_t> touched_;
};

}  // namespace tunora::setting
