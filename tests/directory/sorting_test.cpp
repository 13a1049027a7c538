#include "directory/sorting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "support/directory_records.h"

namespace kestravo {
namespace {

using test::Pad;

struct Entry {
  std::string name, number, port, city;
};

DirectoryTables TablesOf(const std::vector<Entry>& entries) {
  DirectoryTables tables;
  int i = 0;
  for (const Entry& e : entries) {
    ++i;
    tables.BbsNames[i] = e.name;
    tables.BbsNumbers[i] = e.number;
    tables.OutdialPorts[i] = e.port;
    tables.OutdialCities[i] = e.city;
    tables.DisplayLines[i] = "stale line *";
  }
  tables.EntryCount = static_cast<int16_t>(i);
  return tables;
}

// The entries' number texts in table order: each entry's number names it.
std::vector<std::string> Numbers(const DirectoryTables& tables) {
  std::vector<std::string> out;
  for (int i = 1; i <= tables.EntryCount; ++i) out.push_back(tables.BbsNumbers[i]);
  return out;
}

// Every entry's four texts still belong together, and its line is new.
void ExpectEntriesWhole(const DirectoryTables& tables, const std::vector<Entry>& original) {
  for (int i = 1; i <= tables.EntryCount; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    bool found = false;
    for (const Entry& e : original)
      if (e.number == tables.BbsNumbers[i]) {
        found = true;
        EXPECT_EQ(tables.BbsNames[i], e.name);
        EXPECT_EQ(tables.OutdialPorts[i], e.port);
        EXPECT_EQ(tables.OutdialCities[i], e.city);
      }
    EXPECT_TRUE(found);
    EXPECT_EQ(tables.DisplayLines[i],
              tables.BbsNames[i] + " " + tables.OutdialCities[i] + " " + tables.OutdialPorts[i]);
  }
}

TEST(DirectorySortOrder, EqualKeysEndWhereTheGapSequenceLeavesThem) {
  // Names B, B, A, C, A. Gap 2: k=3 exchanges 1 and 3 (B1 over A3), k=5
  // exchanges 3 and 5 (B1 over A5). Gap 1: k=3 exchanges 2 and 3 (B2 over
  // A5), k=5 exchanges 4 and 5 (C4 over B1), and B2, B1 being equal stay.
  // So B2 ends before B1, where an order-keeping sort would not put it.
  const std::vector<Entry> entries = {
      {Pad("B"), "1", " 10", Pad("X")}, {Pad("B"), "2", " 20", Pad("X")},
      {Pad("A"), "3", " 30", Pad("X")}, {Pad("C"), "4", " 40", Pad("X")},
      {Pad("A"), "5", " 50", Pad("X")},
  };
  DirectoryTables tables = TablesOf(entries);
  SortByName(tables);
  EXPECT_EQ(Numbers(tables), (std::vector<std::string>{"3", "5", "2", "1", "4"}));
  ExpectEntriesWhole(tables, entries);

  // The same keys as cities give the same order.
  std::vector<Entry> byCity = entries;
  for (Entry& e : byCity) std::swap(e.name, e.city);
  DirectoryTables cityTables = TablesOf(byCity);
  SortByCity(cityTables);
  EXPECT_EQ(Numbers(cityTables), (std::vector<std::string>{"3", "5", "2", "1", "4"}));
  ExpectEntriesWhole(cityTables, byCity);
}

TEST(DirectorySortOrder, SevenEntriesWithThreeGaps) {
  // B A B A B A B: gaps 3 and 1 move the A's to the front as A4, A2, A6 and
  // leave the B's as B1, B5, B3, B7 (worked through the loops by hand).
  std::vector<Entry> entries;
  for (int k = 1; k <= 7; ++k)
    entries.push_back({Pad(k % 2 ? "B" : "A"), std::to_string(k), "", Pad("X")});
  DirectoryTables tables = TablesOf(entries);
  SortByName(tables);
  EXPECT_EQ(Numbers(tables), (std::vector<std::string>{"4", "2", "6", "1", "5", "3", "7"}));
  ExpectEntriesWhole(tables, entries);
}

// Each entry's number names it, so the moves can be checked against where
// every number went, for all three keys, equal keys included.
TEST(DirectorySortOrder, MovesTellWhereEveryEntryWent) {
  std::vector<Entry> entries;
  for (int k = 1; k <= 13; ++k)
    entries.push_back({Pad(std::string(1, static_cast<char>('A' + (k * 7) % 5))), std::to_string(k),
                       " " + std::to_string((k * 11) % 4), Pad(std::string(1, 'Z' - k % 3))});
  for (int key = 0; key < 3; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    DirectoryTables tables = TablesOf(entries);
    EntryMoves moves{};
    if (key == 0) SortByName(tables, &moves);
    if (key == 1) SortByCity(tables, &moves);
    if (key == 2) SortByPort(tables, &moves);
    for (int k = 1; k <= 13; ++k) EXPECT_EQ(tables.BbsNumbers[moves[k]], std::to_string(k));
  }
}

TEST(DirectorySortOrder, NamesCompareByUnsignedCharacterCode) {
  const std::vector<Entry> entries = {
      {Pad("apple"), "1", "", ""},
      {Pad("Banana"), "2", "", ""},
      {Pad("\x80tude"), "3", "", ""},  // code page 437 letter: after every ASCII one
      {Pad("APPLE"), "4", "", ""},
      {Pad("Apple"), "5", "", ""},
      {Pad("A1"), "6", "", ""},
      {Pad("A 1"), "7", "", ""},
      {"AB", "8", "", ""},
      {"ABC", "9", "", ""},  // a text that begins another
  };
  DirectoryTables tables = TablesOf(entries);
  SortByName(tables);
  EXPECT_EQ(Numbers(tables),
            (std::vector<std::string>{"7", "6", "8", "9", "4", "5", "2", "1", "3"}));
  ExpectEntriesWhole(tables, entries);
}

TEST(DirectorySortOrder, PortsSortAsTextsNotNumbers) {
  const std::vector<Entry> entries = {
      {Pad("a"), "1", " 567", Pad("X")},  {Pad("b"), "2", "-5", Pad("X")},
      {Pad("c"), "3", " 1234", Pad("X")}, {Pad("d"), "4", "", Pad("X")},
      {Pad("e"), "5", " 80", Pad("X")},   {Pad("f"), "6", "", Pad("X")},
  };
  DirectoryTables tables = TablesOf(entries);
  SortByPort(tables);
  // Port 0 (empty) first; " 1234" before " 567"; a minus sign after a blank.
  const std::vector<std::string> ports = {"", "", " 1234", " 567", " 80", "-5"};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(tables.OutdialPorts[i], ports[i - 1]) << i;
  ExpectEntriesWhole(tables, entries);
}

TEST(DirectorySortOrder, NoneOrOneEntryOnlyRebuildsTheLines) {
  for (int count : {0, 1}) {
    SCOPED_TRACE(count);
    DirectoryTables tables = TablesOf({{Pad("Z"), "1", " 1", Pad("Q")}});
    tables.EntryCount = static_cast<int16_t>(count);
    SortByName(tables);
    EXPECT_EQ(tables.BbsNames[1], Pad("Z"));
    EXPECT_EQ(tables.DisplayLines[1], count ? Pad("Z") + " " + Pad("Q") + "  1" : "stale line *");
  }
}

TEST(DirectorySortOrder, ExchangesMoveTheTextsNotTheirCharacters) {
  const std::vector<Entry> entries = {
      {Pad("Zulu Board"), "1", " 100", Pad("ZETA CITY")},
      {Pad("Alpha Board"), "2", " 200", Pad("ALPHA CITY")},
  };
  DirectoryTables tables = TablesOf(entries);
  const char* zulu = tables.BbsNames[1].data();  // 25 characters: held apart
  const char* alpha = tables.BbsNames[2].data();
  SortByName(tables);
  EXPECT_EQ(tables.BbsNames[1].data(), alpha);
  EXPECT_EQ(tables.BbsNames[2].data(), zulu);
}

TEST(DirectoryRemoveDeleted, EmptiedEntryTravelsToTheEnd) {
  const std::vector<Entry> entries = {
      {"", "", "", ""},
      {Pad("A"), " 5550001", " 1", Pad("X")},
      {Pad("B"), " 5550002", " 2", Pad("Y")},
      {Pad("C"), " 5550003", " 3", Pad("Z")},
  };
  DirectoryTables tables = TablesOf(entries);
  RemoveDeletedEntry(tables);
  EXPECT_EQ(Numbers(tables), (std::vector<std::string>{" 5550001", " 5550002", " 5550003", ""}));
  EXPECT_EQ(tables.EntryCount, 4);  // the caller lowers it
  EXPECT_EQ(tables.BbsNames[4], "");
  ExpectEntriesWhole(tables, entries);
}

TEST(DirectoryRemoveDeleted, OnlyTheFirstLowNumberMovesAndNothingWhenNoneIsLow) {
  // "0.5" and "-3" read below 1, but only the first such entry is carried:
  // the exchanges walk it down, past the second one.
  DirectoryTables tables = TablesOf({{Pad("A"), " 5550001", "", ""},
                                     {Pad("B"), "0.5", "", ""},
                                     {Pad("C"), " 5550003", "", ""},
                                     {Pad("D"), "-3", "", ""}});
  RemoveDeletedEntry(tables);
  EXPECT_EQ(Numbers(tables), (std::vector<std::string>{" 5550001", " 5550003", "-3", "0.5"}));

  DirectoryTables none = TablesOf({{Pad("A"), " 1", "", ""}, {Pad("B"), " 2", "", ""}});
  RemoveDeletedEntry(none);
  EXPECT_EQ(Numbers(none), (std::vector<std::string>{" 1", " 2"}));
  EXPECT_EQ(none.DisplayLines[1], Pad("A") + " " + "" + " ");
}

}  // namespace
}  // namespace kestravo
