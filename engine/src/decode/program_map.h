// The layout of the service a file plays: PAT -> PMT -> elementary streams,
// read with the project's transport-stream library (ts/). The decoding path
// adds these PIDs to the tuner and opens its decoders from the stream types
// here, so it never waits for a probe of the stream itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantsim::decode {

enum class EsKind { Video, Audio, Subtitle, Other };

struct ElementaryStreamInfo {
  uint16_t pid = 0;
  uint8_t streamType = 0;
  EsKind kind = EsKind::Other;
  int codecId = 0;       // AVCodecID; 0 when no decoder of ours takes it
  std::string language;  // ISO 639 code when the PMT gives one
};

struct ServiceLayout {
  uint16_t programNumber = 0;
  uint16_t pmtPid = 0;
  uint16_t pcrPid = 0x1FFF;
  std::vector<ElementaryStreamInfo> streams;  // PMT order

  // The first stream of a kind with a decoder, or null.
  const ElementaryStreamInfo* first(EsKind kind) const;
  // The n-th stream of a kind (with or without decoder), or null.
  const ElementaryStreamInfo* nth(EsKind kind, size_t n) const;
};

// What a stream type (and, for private data, its descriptors) carries.
// descriptorTags: the raw tags of the ES_info loop.
ElementaryStreamInfo classifyStream(uint8_t streamType, const std::vector<uint8_t>& descriptorTags);

// Reads PAT and PMT from transport-stream bytes fed in any blocks. The first
// program with a PMT PID is chosen (or the one asked for).
class ProgramMapReader {
 public:
  explicit ProgramMapReader(uint16_t wantedProgram = 0);
  ~ProgramMapReader();
  ProgramMapReader(const ProgramMapReader&) = delete;
  ProgramMapReader& operator=(const ProgramMapReader&) = delete;

  void feed(const uint8_t* data, size_t length);
  // The PMT PID once the PAT named one (0 before).
  uint16_t pmtPid() const;
  bool complete() const;
  // Valid once complete().
  const ServiceLayout& layout() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zantsim::decode
