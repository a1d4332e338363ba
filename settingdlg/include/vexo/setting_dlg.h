// VexoSettingDlg: the dialog-based setting window (pages Scan, General,
// Video, Audio, PVR, Snapshot, Parent control, CA, About) and the scan-only
// dialog. Both exports run modally on the calling (user-interface) thread
// and return when the dialog closes: 1 after OK, 0 after Cancel or close.
// Every argument is borrowed; nothing is released.
#pragma once
#include <cstdint>

#include "plat/message.h"

class IVexoCmnStringLoader;
class IVexoCmnSetting;
class IVexoCmnPlayerSession;
class IVexoCmnSourceManager;

extern "C" {
int32_t VexoSettingDlgDoSetting(IVexoCmnStringLoader* strings, IVexoCmnSetting* store,
                                IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources,
                                plat::Window parent);
// autoStart non-zero: the scan starts once the dialog is on screen.
int32_t VexoSettingDlgDoScan(IVexoCmnStringLoader* strings, IVexoCmnSetting* store,
                             IVexoCmnPlayerSession* session, IVexoCmnSourceManager* sources,
                             uint8_t autoStart, plat::Window parent);
}
