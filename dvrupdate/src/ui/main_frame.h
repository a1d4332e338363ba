// CMainFrame: the update tool's full-screen window and the update procedure.
//
// States: -1 connect power and press "Power On"; 0 press "Next" (or the error
// page when the DVR did not answer); 1 put the firmware on a card, insert it,
// press "Update"; 2 progress; 3 please wait; 4 take the card out, press
// "Next"; 5 finished or failed. A loss of external power shows the power page
// at any time; its return starts again at -1.
//
// Threads: everything runs on the window thread except the link's receive
// thread, which calls the LinkListener entries. Those only set atomic fields
// (progress, file-version mark, DVR-answered, the version under a lock) and
// post messages; the state machine runs when the window handles them. The
// window's blocking waits (after "Power On", after "Update", in the DVR
// power cycle) read the atomic fields. The link is stopped (its thread
// joined) before the window goes.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "devices/dvr_power.h"
#include "devices/scaler.h"
#include "environment.h"
#include "power/power_detector.h"
#include "uart/uart.h"
#include "ui/controls.h"
#include "ui/frame_wnd.h"

namespace dashlift {

// A second start of the tool asks the running one to come to the front.
inline constexpr char kBringToFrontMessageName[] = "Dashlift_BringToFront";

inline constexpr int kIdNext = 1011;
inline constexpr int kIdUpdate = 1012;
inline constexpr int kIdExit = 1014;

enum TimerId : uintptr_t {
  kTimerNotice = 257,       // 3000 ms after the update reached 100 %
  kTimerCardWatch = 258,    // 100 ms: card in the slot in state 0
  kTimerDvrReady = 259,     // 100 ms: the DVR came up in state 1
  kTimerOverlay = 260,      // 100 ms: show the DVR's picture
  kTimerFinalRepaint = 261, // 2000 ms: the DVR came up after the update
};

struct MainFrameSetup {
  plat::String16 appName = u"Dashlift";
  std::string comPath;                // what "COM9:" maps to
  ToolEnvironment env = ToolEnvironment::system();
  DvrPowerDriver* dvr = nullptr;      // "DVR1:"
  ScalerDriver* scaler = nullptr;     // "SCA0:"
  PowerSource* power = nullptr;
  std::array<int, 3> version{0, 1, 0};  // major, minor, build of the program
  bool quitOnDestroy = true;          // ends the thread's message loop (tests keep theirs)
};

class CMainFrame : public FrameWnd, public LinkListener {
 public:
  explicit CMainFrame(MainFrameSetup setup);
  ~CMainFrame() override;

  // Creates the full-screen window and starts the detector, the link and the
  // card-watch timer.
  bool Create();

  // For tests and screenshots.
  int state() const { return state_; }
  uint8_t progress() const { return progress_; }
  uint8_t acLine() const { return acLine_; }
  bool dvrAnswered() const { return dvrAnswered_; }
  std::string dvrVersion() const;
  const Control* control(int which) const;  // kIdNext, kIdUpdate, kIdExit, or a line (1..4), 0 the error line, -1 the DVR version label
  Uart& link() { return uart_; }
  static std::u16string toolVersionText(const std::array<int, 3>& v);

  // LinkListener (receive thread).
  void onRunningState(uint8_t state) override;
  void onCardStatus(uint8_t state, uint8_t second) override;
  void onDvrVersion(std::string_view version) override;
  void onProgress(uint8_t percent, std::optional<char> fileVersionMark) override;

 protected:
  void onPaint(plat::DeviceContext& dc) override;
  void onPenDown(plat::Point p) override;
  void onPenUp(plat::Point p) override;

 private:
  enum : uint32_t {
    kMsgRunningState = plat::kMsgUser + 1,
    kMsgCardStatus = plat::kMsgUser + 2,
    kMsgRepaint = plat::kMsgUser + 3,
  };
  void onCreate();
  void onDestroy();
  void onTimer(uintptr_t id);
  void onButton(int id);
  void onPowerStatus(plat::WParam wp, plat::LParam lp);
  void handleRunningState(uint8_t state);
  void handleCardStatus(uint8_t state, uint8_t second);
  void nextPressed();
  void updatePressed();
  void preparePage();
  void resetDvr();           // CMainFrame::Reset_DVR
  void startOverlay();       // the work of timer 260
  void restoreDisplay();
  bool versionKnown() const;
  void clearVersion();
  void repaint();
  void repaintLater();
  void show(Control* c, bool visible);
  void setLines(plat::StringView16 l1, plat::StringView16 l2, plat::StringView16 l3, plat::StringView16 l4);
  void resetLineLooks();
  // Waits in steps of 100 ms, at most `steps` times, until done() holds.
  template <typename Done>
  bool waitSteps(int steps, Done done);

  MainFrameSetup setup_;
  uint32_t powerStatusMessage_ = 0;
  std::atomic<int> state_{-1};
  std::atomic<uint8_t> progress_{0};
  std::atomic<uint8_t> fileMark_{0};
  std::atomic<uint8_t> runningState_{0};
  std::atomic<uint8_t> acLine_{0};
  std::atomic<bool> dvrAnswered_{false};
  std::atomic<bool> closing_{false};
  bool wasOffline_ = false;
  bool cardPresent_ = false;
  mutable std::mutex versionMutex_;
  std::array<char, 8> version_{};

  ControlList controls_;
  Label* title_ = nullptr;
  Label* warning_ = nullptr;
  Label* toolVersion_ = nullptr;
  Label* dvrVersionLabel_ = nullptr;
  Label* lines_[4] = {};
  Label* errorLine_ = nullptr;
  ImageButton* next_ = nullptr;
  ImageButton* update_ = nullptr;
  ImageButton* exit_ = nullptr;

  plat::BitmapPtr backBuffer_;
  std::unique_ptr<plat::DeviceContext> backDc_;
  std::unique_ptr<CPowerDetector> detector_;
  MstarScaler scaler_;
  Uart uart_;
};

}  // namespace dashlift
