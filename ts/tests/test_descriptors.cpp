/*
 * Tests descriptor loop parsing: how tags map to ids through the enabled descriptor spaces, how
 * unknown tags are skipped, and how the whole list fails when a descriptor overruns its loop. A
 * parameterised table checks the minimum body length of each fixed-field type, and further tests
 * check the fields decoded for target IP, data broadcast id, local time offset, platform name and
 * stream location descriptors, plus the tag and length header list. Loops are built with tsgen's
 * encoder, which writes tag, length and body for each item.
 */
#include <gtest/gtest.h>

#include "ts/descriptors.h"
#include "test_helpers.h"

namespace ts::si {
namespace {

using testing::Bytes;

Bytes loopOf(const std::vector<tsgen::Descriptor>& list) { return tsgen::encodeDescriptors(list); }

int parse(const Bytes& loop, uint32_t spaces, DescriptorList& out) {
  return parseDescriptorLoop(loop.data(), loop.size(), spaces, out);
}

TEST(DescriptorLoop, EmptyLoopGivesEmptyList) {
  DescriptorList list;
  // A null pointer with length 0 is accepted and yields no descriptors.
  EXPECT_EQ(parseDescriptorLoop(nullptr, 0, kSpaceMpeg, list), 0);
  EXPECT_TRUE(list.empty());
}

// The same tag resolves to whichever enabled space defines it: 0x09 lands in MPEG or INT, 0x52
// needs DVB, and 0x80 maps to 0 even with all three spaces enabled.
TEST(DescriptorLoop, MapsTagsToSpaces) {
  EXPECT_EQ(mapDescriptorTag(0x09, kSpaceMpeg | kSpaceDvb), descriptorId(kSpaceMpeg, 0x09));
  EXPECT_EQ(mapDescriptorTag(0x09, kSpaceInt | kSpaceDvb), descriptorId(kSpaceInt, 0x09));
  EXPECT_EQ(mapDescriptorTag(0x52, kSpaceMpeg | kSpaceDvb), kIdStreamIdentifier);
  EXPECT_EQ(mapDescriptorTag(0x52, kSpaceMpeg), 0u);
  EXPECT_EQ(mapDescriptorTag(0x80, kSpaceMpeg | kSpaceDvb | kSpaceInt), 0u);
}

TEST(DescriptorLoop, SkipsUnknownAndUnregisteredTagsKeepingOrder) {
  const Bytes loop = loopOf({{0x80, {1, 2, 3}},                       // user private: skipped
                             tsgen::streamIdentifierDescriptor(7),      // DVB 0x52
                             {0x01, {9}},                               // MPEG 0x01 is not registered
                             tsgen::iso639LanguageDescriptor("jpn", 0)});
  DescriptorList list;
  // The return value counts the kept descriptors: 4 go in, 2 come out, in their input order.
  ASSERT_EQ(parse(loop, kSpaceMpeg | kSpaceDvb, list), 2);
  EXPECT_EQ(list[0].id, kIdStreamIdentifier);
  EXPECT_EQ(list[0].as<StreamIdentifierFields>()->componentTag, 7);
  ASSERT_NE(list[1].as<Iso639LanguageFields>(), nullptr);
  ASSERT_EQ(list[1].as<Iso639LanguageFields>()->entries.size(), 1u);
  EXPECT_EQ(std::string(list[1].as<Iso639LanguageFields>()->entries[0].language.data(), 3), "jpn");
}

TEST(DescriptorLoop, DescriptorRunningPastTheLoopFailsAndLeavesNothing) {
  Bytes loop = loopOf({tsgen::streamIdentifierDescriptor(1), {0x52, {1, 2, 3}}});
  // Dropping the last byte makes the second descriptor's declared length of 3 overrun the loop;
  // the list is emptied, including the valid first entry.
  loop.pop_back();
  DescriptorList list;
  EXPECT_EQ(parse(loop, kSpaceDvb, list), -1);
  EXPECT_TRUE(list.empty());
  const Bytes lone{0x52};  // a tag without its length byte
  EXPECT_EQ(parse(lone, kSpaceDvb, list), -1);
}

TEST(DescriptorLoop, UnknownRegisteredIdKeepsItsBody) {
  // Tag 0x4D is accepted in the DVB space but has no field decoder, so its body is kept as raw
  // bytes.
  const Bytes loop = loopOf({{0x4D, {'j', 'p', 'n', 1, 'A', 0}}});
  DescriptorList list;
  ASSERT_EQ(parse(loop, kSpaceDvb, list), 1);
  const auto* raw = list[0].as<RawFields>();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->body, (Bytes{'j', 'p', 'n', 1, 'A', 0}));
}

// Descriptors too short for their fixed fields are dropped (the loop goes on),
// whether or not they are the last of the loop.
struct ShortCase {
  const char* name;
  uint32_t spaces;
  tsgen::Descriptor descriptor;
  bool kept;
};

class DescriptorMinimumLength : public ::testing::TestWithParam<ShortCase> {};

// Each case runs twice, alone and then followed by a stream_identifier. The expected count is 1 if
// the case is kept, plus 1 when it is not last; for example, a dropped descriptor that is not last
// gives 0 + 1 = 1.
TEST_P(DescriptorMinimumLength, DropsOrKeeps) {
  const ShortCase& c = GetParam();
  for (bool last : {false, true}) {
    std::vector<tsgen::Descriptor> items{c.descriptor};
    if (!last) items.push_back(tsgen::streamIdentifierDescriptor(3));
    DescriptorList list;
    // DVB is always enabled so that the trailing stream_identifier (0x52) maps.
    const int kept = parse(loopOf(items), c.spaces | kSpaceDvb, list);
    const int expected = (c.kept ? 1 : 0) + (last ? 0 : 1);
    EXPECT_EQ(kept, expected) << c.name << (last ? " (last)" : " (not last)");
  }
}

// Each case sits at a minimum: target_IP_address needs its 4-byte mask, the name descriptors need
// a 3-byte language code, and stream_location needs 9 bytes. data_broadcast_id 0x000B needs its
// platform length and all the data that length declares, while an empty target_IP_slash is still
// kept.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorMinimumLength,
    ::testing::Values(
        ShortCase{"target_IP_address empty", kSpaceInt, {0x09, {}}, false},
        ShortCase{"target_IP_address 3 bytes", kSpaceInt, {0x09, {0xFF, 0xFF, 0xFF}}, false},
        ShortCase{"target_IP_address mask only", kSpaceInt, {0x09, {0xFF, 0xFF, 0xFF, 0xFF}}, true},
        ShortCase{"platform_name 2 bytes", kSpaceInt, {0x0C, {'j', 'p'}}, false},
        ShortCase{"platform_name empty", kSpaceInt, {0x0C, {}}, false},
        ShortCase{"provider_name 2 bytes", kSpaceInt, {0x0D, {'j', 'p'}}, false},
        ShortCase{"provider_name language only", kSpaceInt, {0x0D, {'j', 'p', 'n'}}, true},
        ShortCase{"stream_location 8 bytes", kSpaceInt, {0x13, Bytes(8, 1)}, false},
        ShortCase{"stream_location 9 bytes", kSpaceInt, {0x13, Bytes(9, 1)}, true},
        ShortCase{"stream_identifier empty", kSpaceMpeg, {0x52, {}}, false},
        ShortCase{"data_broadcast_id 1 byte", kSpaceMpeg, {0x66, {0x00}}, false},
        ShortCase{"data_broadcast_id 0x000B without length", kSpaceMpeg, {0x66, {0x00, 0x0B}}, false},
        ShortCase{"data_broadcast_id platform data past the end", kSpaceMpeg,
                  {0x66, {0x00, 0x0B, 10, 0, 0, 1, 1, 0xE0}}, false},
        ShortCase{"data_broadcast_id one platform", kSpaceMpeg, {0x66, {0x00, 0x0B, 5, 0, 0, 1, 1, 0xE0}}, true},
        ShortCase{"target_IP_slash empty", kSpaceInt, {0x0F, {}}, true}),
    [](const ::testing::TestParamInfo<ShortCase>& info) {
      // Non-alphanumeric characters become underscores so that each name is a valid test name.
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(Descriptors, TargetIpAddressWithMaskOnlyHasNoFirstAddress) {
  DescriptorList list;
  ASSERT_EQ(parse(loopOf({tsgen::targetIpAddressDescriptor(0xFFFFFF00, {})}), kSpaceInt, list), 1);
  const auto* f = list[0].as<TargetIpAddressFields>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->mask, 0xFFFFFF00u);
  // With only the mask present, firstAddress has no value.
  EXPECT_FALSE(f->firstAddress().has_value());

  ASSERT_EQ(parse(loopOf({tsgen::targetIpAddressDescriptor(0, {{224, 1, 2, 3}, {224, 1, 2, 4}})}), kSpaceInt, list), 1);
  EXPECT_EQ(list[0].as<TargetIpAddressFields>()->firstAddress(), (std::array<uint8_t, 4>{224, 1, 2, 3}));
}

// A trailing partial address is dropped, and the drop is recorded so a reader
// can say so.
TEST(Descriptors, TargetIpAddressKeepsWholeEntriesAndCountsTheDroppedBytes) {
  // Addresses are 4 bytes each, so 1 or 3 extra bytes leave 2 addresses and are counted in
  // partialBytes.
  struct Case {
    size_t extra;  // bytes after two whole addresses
    size_t addresses;
    uint8_t partial;
  };
  for (const Case c : {Case{0, 2, 0}, Case{1, 2, 1}, Case{3, 2, 3}}) {
    tsgen::Descriptor d = tsgen::targetIpAddressDescriptor(0, {{224, 1, 2, 3}, {224, 1, 2, 4}});
    d.body.insert(d.body.end(), c.extra, 0xEE);
    DescriptorList list;
    ASSERT_EQ(parse(loopOf({d}), kSpaceInt, list), 1) << c.extra;
    const auto* f = list[0].as<TargetIpAddressFields>();
    EXPECT_EQ(f->addresses.size(), c.addresses) << c.extra;
    EXPECT_EQ(f->partialBytes, c.partial) << c.extra;
  }
}

// Every descriptor of a loop is listed with tag and length, parsed or not.
TEST(Descriptors, HeadersListEveryDescriptor) {
  const auto loop = loopOf({tsgen::streamIdentifierDescriptor(3), {0x13, {1, 2, 3}}, {0xC1, {}}, {0x38, {9}}});
  DescriptorHeaderList headers;
  ASSERT_TRUE(listDescriptorHeaders(loop.data(), loop.size(), headers));
  // Tags 0xC1 and 0x38 are listed as well, though the parser is not asked to decode them.
  EXPECT_EQ(headers, (DescriptorHeaderList{{0x52, 1}, {0x13, 3}, {0xC1, 0}, {0x38, 1}}));
  // On failure the headers before the bad descriptor stay in the list: 3 of 4.
  ASSERT_FALSE(listDescriptorHeaders(loop.data(), loop.size() - 1, headers));  // the last runs past the loop
  EXPECT_EQ(headers.size(), 3u);
}

TEST(Descriptors, TargetIpSlashNeedsWholeEntries) {
  DescriptorList list;
  // A 7-byte body, one 5-byte address-plus-mask entry and 2 stray bytes, keeps the descriptor but
  // yields no addresses.
  ASSERT_EQ(parse(loopOf({{0x0F, {224, 0, 0, 1, 32, 224, 0}}}), kSpaceInt, list), 1);
  EXPECT_TRUE(list[0].as<TargetIpSlashFields>()->addresses.empty());
  ASSERT_EQ(parse(loopOf({tsgen::targetIpSlashDescriptor({{{224, 0, 0, 1}, 32}, {{239, 1, 1, 1}, 24}})}), kSpaceInt,
                  list),
            1);
  const auto* f = list[0].as<TargetIpSlashFields>();
  ASSERT_EQ(f->addresses.size(), 2u);
  EXPECT_EQ(f->addresses[1], (std::array<uint8_t, 4>{239, 1, 1, 1}));
  EXPECT_EQ(f->slashMasks, (Bytes{32, 24}));
}

TEST(Descriptors, DataBroadcastIdPlatformsAndSelector) {
  DescriptorList list;
  ASSERT_EQ(parse(loopOf({tsgen::dataBroadcastIdIpMacDescriptor({{0x123456, 1, 3}, {0x000042, 2, 31}})}), kSpaceDvb,
                  list),
            1);
  const auto* f = list[0].as<DataBroadcastIdFields>();
  ASSERT_NE(f, nullptr);
  // The helper writes data_broadcast_id 0x000B with two 5-byte platform entries (3-byte id, action
  // type, flag and version), so platform_id_data_length is 10.
  EXPECT_EQ(f->dataBroadcastId, 0x000B);
  EXPECT_EQ(f->platformIdDataLength, 10);
  ASSERT_EQ(f->platforms.size(), 2u);
  EXPECT_EQ(f->platforms[0].platformId, 0x123456u);
  EXPECT_EQ(f->platforms[0].actionType, 1);
  EXPECT_TRUE(f->platforms[0].intVersioningFlag);
  EXPECT_EQ(f->platforms[0].intVersion, 3);
  EXPECT_EQ(f->platforms[1].intVersion, 31);

  // For other data_broadcast_id values the remaining bytes are kept as the selector.
  ASSERT_EQ(parse(loopOf({tsgen::dataBroadcastIdDescriptor(0x0005, {1, 2})}), kSpaceDvb, list), 1);
  EXPECT_EQ(list[0].as<DataBroadcastIdFields>()->selector, (Bytes{1, 2}));
}

TEST(Descriptors, LocalTimeOffsetEntriesInOrder) {
  DescriptorList list;
  const tsgen::UtcTime change{2026, 3, 29, 1, 0, 0};
  ASSERT_EQ(parse(loopOf({tsgen::localTimeOffsetDescriptor(
                    {{"GBR", 0, 0, change, 60}, {"JPN", 3, -90, change, 540}})}),
                  kSpaceDvb, list),
            1);
  const auto* f = list[0].as<LocalTimeOffsetFields>();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->entries.size(), 2u);
  const auto& last = f->entries.back();
  EXPECT_EQ(std::string(last.countryCode.data(), 3), "JPN");
  EXPECT_EQ(last.countryRegionId, 3);
  EXPECT_TRUE(last.polarityNegative);
  // Offsets are stored as BCD hours and minutes: -90 minutes becomes 0x0130 with the negative
  // polarity flag set, and 540 minutes becomes 0x0900.
  EXPECT_EQ(last.localTimeOffset, 0x0130);
  EXPECT_EQ(last.nextTimeOffset, 0x0900);
}

TEST(Descriptors, PlatformNamesAndStreamLocation) {
  DescriptorList list;
  ASSERT_EQ(parse(loopOf({tsgen::platformNameDescriptor("jpn", "Ondo"),
                          tsgen::platformProviderNameDescriptor("eng", "Norvale"),
                          tsgen::streamLocationDescriptor(1, 2, 3, 0x0400, 0x40)}),
                  kSpaceInt | kSpaceDvb, list),
            3);
  EXPECT_EQ(list[0].as<PlatformNameFields>()->text(), "Ondo");
  // The provider name uses the same field type as the platform name and is told apart only by its
  // id.
  EXPECT_EQ(list[1].id, kIdPlatformProviderName);
  EXPECT_EQ(std::string(list[1].as<PlatformNameFields>()->language.data(), 3), "eng");
  const auto* loc = list[2].as<StreamLocationFields>();
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(loc->serviceId, 0x0400);
  EXPECT_EQ(loc->componentTag, 0x40);
  // The lookups return a pointer into the list, or nullptr when no entry has the id.
  EXPECT_EQ(findLastDescriptor(list, kIdPlatformName), &list[0]);
  EXPECT_EQ(findFirstDescriptor(list, kIdTargetIpAddress), nullptr);
}

TEST(Descriptors, IdsWithoutFieldsKeepIdAndLength) {
  DescriptorList list;
  // Tags 0x71 and 0x74 map to ids without fields, which keep their id and length and carry
  // EmptyFields.
  ASSERT_EQ(parse(loopOf({{0x71, {1, 2, 3}}, {0x74, {}}}), kSpaceDvb, list), 2);
  EXPECT_EQ(list[0].length, 3);
  EXPECT_NE(list[0].as<EmptyFields>(), nullptr);
}

}  // namespace
}  // namespace ts::si
