// A published window list ("<pid>.win", written by another process) on
// arbitrary bytes: every window taken from it has an id from 1 to 0xFFFFFFFF
// and fields without the separators, and parsing again what the list says
// gives the same windows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "window/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto windows = plat::win::parseWindowList(text);
  std::string again;
  for (const auto& w : windows) {
    if (w.id == 0) std::abort();
    const std::string cls = plat::utf16ToUtf8(w.className);
    const std::string title = plat::utf16ToUtf8(w.title);
    if (cls.find('\t') != std::string::npos || cls.find('\n') != std::string::npos ||
        title.find('\n') != std::string::npos)
      std::abort();
    // A title may hold tabs (the last field runs to the line's end). One
    // that ends in a carriage return would lose it to the line end.
    if (!title.empty() && title.back() == '\r') return 0;
    again += std::to_string(w.id) + "\t1\t" + cls + "\t" + title + "\n";
  }
  const auto reparsed = plat::win::parseWindowList(again);
  if (reparsed.size() != windows.size()) std::abort();
  for (size_t i = 0; i < windows.size(); ++i)
    if (reparsed[i].id != windows[i].id || reparsed[i].className != windows[i].className ||
        reparsed[i].title != windows[i].title)
      std::abort();
  return 0;
}
