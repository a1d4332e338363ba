// Dispatch tables and handlers: which frames reach the update procedure and
// with what, and what is only logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/debug.h"
#include "uart/dispatch.h"

namespace {

using namespace dashlift;
using Bytes = std::vector<uint8_t>;

// Turns each listener call into a string, so a case can compare the exact sequence of calls. A
// mark is appended only when one is present.
struct Recorder : LinkListener {
  std::vector<std::string> calls;
  void onRunningState(uint8_t s) override { calls.push_back("running " + std::to_string(s)); }
  void onCardStatus(uint8_t s, uint8_t second) override {
    calls.push_back("card " + std::to_string(s) + " " + std::to_string(second));
  }
  void onDvrVersion(std::string_view v) override { calls.push_back("version " + std::string(v)); }
  void onProgress(uint8_t p, std::optional<char> mark) override {
    calls.push_back("progress " + std::to_string(p) + (mark ? std::string(" mark ") + *mark : ""));
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  // The calls are cleared first, so the result holds only the calls caused by this one frame.
  std::vector<std::string> dispatch(uint8_t type, uint16_t code, const Bytes& payload) {
    recorder.calls.clear();
    dispatcher.dispatch(FrameRecord::make(type, code, payload));
    return recorder.calls;
  }
  plat::DebugCapture log;
  Recorder recorder;
  LinkState state;
  // The dispatcher is given the addresses of the recorder and the state above. Being declared
  // last, it is destroyed before either of them.
  Dispatcher dispatcher{&recorder, &state};
};

using Calls = std::vector<std::string>;

// Every 16-bit code is scanned for both frame types. Valid low bits run from 0x10 to 0x2E, which
// is 31 values. A code may have the top bit set only if nothing else lies in its high byte. That
// gives 31 × 2 = 62 handlers per table, each named after its command with an _ACK or _IND suffix.
TEST_F(DispatchTest, BothTablesHoldTheSixtyTwoCodes) {
  for (uint8_t type : {kFrameAck, kFrameInd}) {
    int found = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
      const auto* h = dispatcher.find(type, static_cast<uint16_t>(code));
      if (!h) continue;
      ++found;
      uint16_t low = code & 0x7FFF;
      EXPECT_TRUE(low >= 0x10 && low <= 0x2E) << code;
      EXPECT_TRUE(code < 0x8000 || (code & 0x7F00) == 0) << code;
      EXPECT_EQ(h->name, std::string(commandName(static_cast<uint16_t>(code))) + (type == kFrameAck ? "_ACK" : "_IND"));
    }
    EXPECT_EQ(found, 62);
  }
  // Frames of the tool-to-DVR type have no table at all.
  EXPECT_EQ(dispatcher.find(kFrameToDvr, 0x10), nullptr);
  EXPECT_STREQ(commandName(0x1C), "System_Reboot");
  EXPECT_STREQ(commandName(0x802E), "FW_Upgrade_Version");
  EXPECT_EQ(commandName(0x2F), nullptr);
}

// runHandler checks that the frame's type matches the handler's table. An _IND frame given to an
// _ACK handler reaches no listener and logs "Invalid Arguments".
TEST_F(DispatchTest, HandlerRefusesAFrameOfTheOtherType) {
  const auto* h = dispatcher.find(kFrameAck, 0x8010);
  ASSERT_TRUE(h);
  dispatcher.runHandler(*h, FrameRecord::make(kFrameInd, 0x8010, Bytes{2}));
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(log.contains("[Dashlift.exe] \tDVR_RunningState_ACK, (0x8010), Invalid Arguments!!!"));
}

// Several rules are shown here. An acknowledgement of an action (top bit clear) is only logged,
// while the answer to a query (0x8000 set) is passed on. A card frame of three bytes takes its
// second value from the third byte. A 17-byte version keeps its last seven characters, "1.02.03",
// while a shorter or empty one gives "0.01.00". A progress frame with extra bytes passes the first
// extra byte as the mark.
TEST_F(DispatchTest, FramesAndWhatTheProcedureHears) {
  struct Case {
    const char* name;
    uint8_t type;
    uint16_t code;
    Bytes payload;
    Calls expected;
  } cases[] = {
      {"running state indication", kFrameInd, 0x10, {2}, {"running 2"}},
      {"running state answer to a query", kFrameAck, 0x8010, {1}, {"running 1"}},
      {"running state answer to an action: logged only", kFrameAck, 0x0010, {1}, {}},
      {"running state without payload", kFrameInd, 0x10, {}, {}},
      {"unknown code", kFrameInd, 0x30, {2}, {}},
      {"tool-to-DVR type dropped", kFrameToDvr, 0x10, {2}, {}},
      {"card: empty payload refused", kFrameInd, 0x26, {}, {}},
      {"card: one byte, no second value", kFrameInd, 0x26, {1}, {"card 1 0"}},
      {"card: two bytes", kFrameInd, 0x26, {1, 9}, {"card 1 9"}},
      {"card: three bytes take the third", kFrameInd, 0x26, {2, 9, 40}, {"card 2 40"}},
      {"card: acknowledgement of an action", kFrameAck, 0x26, {1, 0}, {}},
      {"card: answer to a query", kFrameAck, 0x8026, {0, 0}, {"card 0 0"}},
      {"version of 17 bytes", kFrameAck, 0x802E, Bytes{'1', '4', '.', '0', '4', '.', '2', '5', '.', 'V', '1', '.', '0', '2', '.', '0', '3'}, {"version 1.02.03"}},
      {"version of 5 bytes: default", kFrameAck, 0x802E, Bytes{'V', '0', '.', '0', '1'}, {"version 0.01.00"}},
      {"no version text: default", kFrameAck, 0x802E, {}, {"version 0.01.00"}},
      {"progress alone", kFrameInd, 0x2E, {40}, {"progress 40"}},
      {"progress with the file version", kFrameInd, 0x2E, Bytes{100, '1', '4'}, {"progress 100 mark 1"}},
      {"progress without payload", kFrameInd, 0x2E, {}, {}},
      {"reboot answer: logged", kFrameAck, 0x1C, {0}, {}},
  };
  // Each case starts from a cleared recorder, but the same dispatcher and LinkState are kept
  // across all the cases.
  for (const Case& c : cases) EXPECT_EQ(dispatch(c.type, c.code, c.payload), c.expected) << c.name;
}

// Mode 7 is logged as an unknown mode but is still stored in the state. The two-byte version
// payload logs the default firmware text.
TEST_F(DispatchTest, LoggedLinesNameHandlerAndQuery) {
  dispatch(kFrameAck, 0x8011, {0});
  dispatch(kFrameInd, 0x11, {1});
  dispatch(kFrameInd, 0x11, {7});
  dispatch(kFrameAck, 0x802E, Bytes{'V', '0'});
  EXPECT_TRUE(log.contains("[Dashlift.exe] \tDVR_Mode_ACK, (0x8011), Query"));
  EXPECT_TRUE(log.contains("[Dashlift.exe] \tDVR_Mode_IND, (0x0011)"));
  EXPECT_TRUE(log.contains("DVR_MODE_PHOTO"));
  EXPECT_TRUE(log.contains("enDVR_Mode!!!"));
  EXPECT_TRUE(log.contains("DVR Firmware : [14.04.25.V0.01.00]"));
  EXPECT_EQ(state.dvrMode.load(), 7);
}

// The first byte sets recording, and the ASCII '1' and the value 1 both count as recording. The
// next six bytes read as hours, minutes and seconds. "010203" gives 3600 + 120 + 3 = 3723,
// "100005" gives 36005, and "000010" gives 10.
TEST_F(DispatchTest, VideoRecordNeedsEightBytes) {
  struct Case {
    Bytes payload;
    bool recording;
    uint32_t seconds;
  } cases[] = {
      {{'1', ' ', '0', '1', '0', '2', '0', '3'}, true, 3723},
      {{1, 0, '1', '0', '0', '0', '0', '5'}, true, 36005},
      {{'0', ' ', '0', '0', '0', '0', '1', '0'}, false, 10},
  };
  for (const Case& c : cases) {
    state.recordSeconds = 0;
    dispatch(kFrameInd, 0x22, c.payload);
    EXPECT_EQ(state.recording.load(), c.recording);
    EXPECT_EQ(state.recordSeconds.load(), c.seconds);
  }
  // A short payload changes nothing and reads nothing past it.
  state.recording = false;
  log.clear();
  // A four-byte payload is refused: recording stays false and a length error is logged.
  dispatch(kFrameInd, 0x22, {'1', ' ', '0', '1'});
  EXPECT_FALSE(state.recording.load());
  EXPECT_TRUE(log.contains("Video_Record_IND, wLen invalid!!!"));
}

}  // namespace
