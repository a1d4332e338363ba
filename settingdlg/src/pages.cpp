// The page list and the library's resources.
#include <string>

#include "pages.h"

namespace settingdlg {

std::string_view resourceText();  // compiled from settingdlg.dlg

const plat::DialogResources& resources() {
  static const plat::DialogResources parsed = [] {
    plat::DialogResources r;
    std::string error;
    // Checked when the library was built, so this cannot fail.
    plat::parseDialogResources(resourceText(), &r, &error);
    return r;
  }();
  return parsed;
}

std::vector<PagePtr> makePages(DialogContext& ctx) {
  std::vector<PagePtr> pages;
  pages.push_back(std::make_unique<ScanPage>(ctx));
  if (ctx.scanOnly) return pages;
  pages.push_back(std::make_unique<GeneralPage>(ctx));
  pages.push_back(std::make_unique<VideoPage>(ctx));
  pages.push_back(std::make_unique<AudioPage>(ctx));
  pages.push_back(std::make_unique<PvrPage>(ctx));
  pages.push_back(std::make_unique<SnapshotPage>(ctx));
  pages.push_back(std::make_unique<ParentControlPage>(ctx));
  pages.push_back(std::make_unique<CaPage>(ctx));
  pages.push_back(std::make_unique<AboutPage>(ctx));
  return pages;
}

}  // namespace settingdlg
