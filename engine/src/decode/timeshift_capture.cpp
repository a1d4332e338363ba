#include "decode/timeshift_capture.h"

#include "live/stream_record.h"

namespace zantsim::decode {

std::unique_ptr<TimeShiftCapture> TimeShiftCapture::start(const Service& service, uint64_t fromMs, Sink sink,
                                                          std::function<uint64_t()> clockMs, std::string* why) {
  std::unique_ptr<TimeShiftCapture> self(new TimeShiftCapture(std::move(sink), service, std::move(clockMs)));
  TimeShiftCapture* raw = self.get();
  self->tuner_ = TunerFeed::open([raw](const uint8_t* d, size_t n) { return raw->onData(d, n); }, nullptr, why);
  if (!self->tuner_) return nullptr;
  if (plat::failed(self->tuner_->tune(service.multiplexPath))) {
    *why = "the broadcast's recording cannot be tuned";
    return nullptr;
  }
  self->tuner_->setLoop(true);
  self->tuner_->setPacing(true);
  self->tuner_->addPid(0);
  self->tuner_->addPid(service.pmtPid);
  for (uint16_t pid : service.pids) self->tuner_->addPid(pid);
  self->tuner_->seek(fromMs);
  // The pacer delivers from where the seek landed as if that were now: what
  // lies before the point asked for went on air that much earlier.
  const uint64_t landed = self->tuner_->positionMs();
  self->earlyMs_ = landed < fromMs ? fromMs - landed : 0;
  self->tuner_->deliver(true);
  return self;
}

TimeShiftCapture::~TimeShiftCapture() {
  if (tuner_) tuner_->deliver(false);
  tuner_.reset();
}

// Whole packets go to the sink; everything offered is taken (the broadcast
// does not wait for a slow disk: a failed write is the buffer's failure,
// seen by the player's next look).
size_t TimeShiftCapture::onData(const uint8_t* data, size_t length) {
  out_.clear();
  size_t at = 0;
  if (!carry_.empty()) {
    const size_t need = std::min(length, 188 - carry_.size());
    carry_.insert(carry_.end(), data, data + need);
    at = need;
    if (carry_.size() < 188) return length;
    out_.insert(out_.end(), carry_.begin(), carry_.end());
    carry_.clear();
  }
  while (at < length) {
    if (data[at] != 0x47) {  // out of step: look for the next sync byte
      ++at;
      continue;
    }
    if (length - at < 188) {
      carry_.assign(data + at, data + length);
      break;
    }
    out_.insert(out_.end(), data + at, data + at + 188);
    at += 188;
  }
  for (size_t p = 0; p + 188 <= out_.size(); p += 188) {
    uint8_t* packet = out_.data() + p;
    if (packet[0] == 0x47 && (packet[1] & 0x1F) == 0 && packet[2] == 0)
      live::writeSingleServicePat(packet, service_.transportStreamId, service_.programNumber, service_.pmtPid,
                                  patCounter_++);
  }
  if (!out_.empty()) {
    const uint64_t now = clockMs_();
    sink_(out_.data(), out_.size(), now > earlyMs_ ? now - earlyMs_ : 0);
  }
  return length;
}

}  // namespace zantsim::decode
