// The IP datacast sink over arbitrary bytes fed in pieces, as the streaming
// thread feeds it in mode 1: the section demultiplexer and the time-table
// handler (TDT/TOT on PID 0x14); then the broadcast time it reports must be
// all zeros or a real calendar time.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file_tuner.h"
#include "ip_datacast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + size_t(data[0]) * 16;
  data += 1;
  size -= 1;
  tapfeed::FileTuner tuner;
  auto sink = tapfeed::makeIpDatacastSink(tuner);
  if (!sink) std::abort();
  for (size_t pos = 0; pos < size; pos += piece) sink->feed(data + pos, std::min(piece, size - pos));
  tapfeed::BroadcastTime out;
  int32_t outSize = sizeof out;
  TapfeedParam param{kTapfeedParamBroadcastTime, 0, &out, reinterpret_cast<uintptr_t>(&outSize)};
  if (sink->getParam(&param) != kTapfeedOk) std::abort();
  if (out.year != 0) {
    if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > 31) std::abort();
    if (out.hour > 23 || out.minute > 59 || out.second > 59) std::abort();
  }
  if (out.country[3] != 0) std::abort();
  const int32_t limit = 600 * 9 + 60 * 9 + 10 * 9 + 9;
  if (out.offsetMinutes < -limit || out.offsetMinutes > limit) std::abort();
  return 0;
}
