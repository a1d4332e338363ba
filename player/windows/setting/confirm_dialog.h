// The two-button confirmation dialog (dialog 141): the title as its window
// text, the message in text 1123, "/ConfirmDlg/OK" on button 1013 and
// "/ConfirmDlg/Cancel" on button 1022. Modal over its owner; OK answers 1,
// Cancel, Escape, closing the dialog or a quit request 0.
#pragma once
#include <functional>
#include <string_view>

#include "plat/text.h"
#include "plat/window.h"

namespace tunora::setting {

inline constexpr int32_t kConfirmDialogId = 141;
inline constexpr int32_t kConfirmOkId = 1013;
inline constexpr int32_t kConfirmCancelId = 1022;
inline constexpr int32_t kConfirmTextId = 1123;

// `text` gives a string key's text in the current language.
int ShowConfirmDialog(plat::StringView16 title, plat::StringView16 message, plat::Window owner,
                      const std::function<plat::String16(std::string_view key)>& text);

}  // namespace tunora::setting
