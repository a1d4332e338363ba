/*
 * Routes each section delivered by a demultiplexer callback to the parser for its table and hands
 * the result to a table listener. sectionHandler is the plain-function entry point: it recovers
 * the TableReader from its context pointer. read filters by table_id, checks CRC_32 and dispatches
 * to a parser. fail counts a CRC error or a malformed section and reports it to the
 * invalid-section listener when one is set. The parsed records (pat_, pmt_, int_, tdt_, tot_) are
 * members that each parser resets at the start of its next call.
 */
#include "ts/table_reader.h"

#include "ts/crc32.h"

namespace ts::si {

void TableReader::sectionHandler(void* reader, uint16_t pid, uint32_t, const uint8_t* section, size_t length) {
  static_cast<TableReader*>(reader)->read(pid, section, length);
}

void TableReader::fail(uint16_t pid, SectionError error, const uint8_t* section, size_t length) {
  if (error == SectionError::kCrc)
    ++counters_.crcErrors;
  else
    ++counters_.malformed;
  if (invalid_ != nullptr) invalid_->onInvalidSection(pid, error, section, length);
}

void TableReader::read(uint16_t pid, const uint8_t* section, size_t length) {
  // Fewer than 3 bytes cannot hold table_id and section_length, so such input is dropped without
  // being counted.
  if (section == nullptr || length < 3) return;
  const uint8_t tableId = section[0];
  const bool known = tableId == kTableIdPat || tableId == kTableIdPmt || tableId == kTableIdInt ||
                     tableId == kTableIdTdt || tableId == kTableIdTot;
  if (!known) {
    ++counters_.ignored;
    return;
  }
  ++counters_.sections;
  // The TDT is the one table here without a CRC_32; the TOT has one although
  // its section_syntax_indicator is 0.
  if (tableId != kTableIdTdt && !sectionCrcOk(section, length)) {
    fail(pid, SectionError::kCrc, section, length);
    return;
  }
  switch (tableId) {
    case kTableIdPat:
      // When a parse fails, the record stays as the parser reset it and the table listener is not
      // called.
      if (parsePat(section, length, pat_) < 0) return fail(pid, SectionError::kMalformed, section, length);
      tables_.onPat(pid, pat_);
      break;
    case kTableIdPmt:
      if (parsePmt(section, length, pmtSpaces_, pmt_) < 0)
        return fail(pid, SectionError::kMalformed, section, length);
      tables_.onPmt(pid, pmt_);
      break;
    case kTableIdInt:
      if (parseInt(section, length, int_) < 0) return fail(pid, SectionError::kMalformed, section, length);
      tables_.onInt(pid, int_);
      break;
    case kTableIdTdt:
      if (parseTdt(section, length, tdt_) < 0) return fail(pid, SectionError::kMalformed, section, length);
      tables_.onTdt(pid, tdt_);
      break;
    case kTableIdTot:
      if (parseTot(section, length, tot_) < 0) return fail(pid, SectionError::kMalformed, section, length);
      tables_.onTot(pid, tot_);
      break;
    default:
      break;
  }
}

}  // namespace ts::si
