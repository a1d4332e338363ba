// Table reader: the step from a complete section to a parsed table. It checks
// each section (CRC_32 where the table carries one, then the parser's own
// length checks), parses it into a record it owns and reuses, and hands the
// record to a TableHandler; sections that fail go to an InvalidSectionHandler
// and are counted. Plugs into the section demultiplexer as a section handler:
//
//   ts::si::TableReader reader(myTables, &myInvalidSections);
//   demux->addSectionFilter(pid, &ts::si::TableReader::sectionHandler, &reader);
//
// Records are valid only during the handler call (copy what you keep); one
// reader is used by one feeding thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ts/tables.h"

namespace ts::si {

// Receives the tables read. Every method has an empty default, so a handler
// implements only the tables it wants.
class TableHandler {
 public:
  virtual ~TableHandler() = default;
  virtual void onPat(uint16_t pid, const Pat& pat) {}
  virtual void onPmt(uint16_t pid, const Pmt& pmt) {}
  virtual void onInt(uint16_t pid, const IntTable& table) {}
  virtual void onTdt(uint16_t pid, const Tdt& tdt) {}
  virtual void onTot(uint16_t pid, const Tot& tot) {}
};

enum class SectionError {
  kCrc,        // CRC_32 does not check
  kMalformed,  // a length or field the parser refused
};

class InvalidSectionHandler {
 public:
  virtual ~InvalidSectionHandler() = default;
  virtual void onInvalidSection(uint16_t pid, SectionError error, const uint8_t* section, size_t length) = 0;
};

struct TableCounters {
  uint64_t sections = 0;   // sections of a table the reader knows
  uint64_t crcErrors = 0;
  uint64_t malformed = 0;
  uint64_t ignored = 0;    // other table_ids
};

class TableReader {
 public:
  explicit TableReader(TableHandler& tables, InvalidSectionHandler* invalid = nullptr)
      : tables_(tables), invalid_(invalid) {}

  // Descriptor spaces parsed in PMT loops besides the MPEG-2 space.
  void setPmtSpaces(uint32_t extraSpaces) { pmtSpaces_ = extraSpaces; }

  // One complete section, as the demultiplexer delivers it.
  void read(uint16_t pid, const uint8_t* section, size_t length);

  // Adapter for SectionDemux::addSectionFilter; the context is the reader.
  static void sectionHandler(void* reader, uint16_t pid, uint32_t packetFlags, const uint8_t* section,
                             size_t length);

  const TableCounters& counters() const { return counters_; }

 private:
  void fail(uint16_t pid, SectionError error, const uint8_t* section, size_t length);

  TableHandler& tables_;
  InvalidSectionHandler* invalid_;
  uint32_t pmtSpaces_ = kSpaceDvb;
  TableCounters counters_;
  Pat pat_;
  Pmt pmt_;
  IntTable int_;
  Tdt tdt_;
  Tot tot_;
};

}  // namespace ts::si
