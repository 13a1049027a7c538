// KESTRAVO.DAT: any bytes load; a save and a reload give the same tables;
// the records beyond the tables come back byte for byte.
//
// Two targets: directory_file takes the input as the whole file, and
// directory_file_kept puts it after a full table's worth of records, so that
// its records are the ones kept beyond the tables without the fuzzer having
// to make inputs of 18 KB. Every input of the second loads and saves some
// 300 records, so it runs far slower; apart, the first keeps its speed.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "directory/bbs_entry.h"
#include "directory/directory_file.h"
#include "directory/directory_tables.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace kestravo::fuzz {
namespace {

const std::string& FullTable() {
  static const std::string bytes = [] {
    std::string out;
    for (int i = 1; i <= kMaxEntries; ++i)
      out += EncodeEntry(BbsEntry{"FILLER " + std::to_string(i), 5550000.0 + i, "CITY", 100});
    return out;
  }();
  return bytes;
}

// The number of records in a file of `length` bytes, from the file's rule:
// length / 60 to the nearest whole number, an exact half to the even one.
size_t RecordCountOf(size_t length) {
  const size_t whole = length / kRecordSize;
  const size_t rest = length % kRecordSize;
  if (rest * 2 > kRecordSize) return whole + 1;
  if (rest * 2 == kRecordSize) return whole + whole % 2;
  return whole;
}

bool IsNumberByte(size_t offset) {
  return (offset >= kNumberOffset && offset < kNumberOffset + 8) || offset >= kPortOffset;
}

// What a record written from the tables holds where the file held `read`:
// the same bytes, except a number that has no text form (not finite) or
// whose text form is that of zero (-0) comes back as +0.
std::string RecordAsSaved(std::string_view read) {
  std::string record(read);
  double number = 0;
  std::memcpy(&number, record.data() + kNumberOffset, sizeof number);
  if (!std::isfinite(number) || number == 0) std::memset(record.data() + kNumberOffset, 0, 8);
  return record;
}

bool SameTables(const DirectoryTables& a, const DirectoryTables& b, std::string& difference) {
  if (a.EntryCount != b.EntryCount) {
    difference =
        "EntryCount " + std::to_string(a.EntryCount) + " then " + std::to_string(b.EntryCount);
    return false;
  }
  for (int i = 1; i <= a.EntryCount; ++i) {
    const struct {
      const char* name;
      const DirectoryTable DirectoryTables::*table;
    } tables[] = {{"BbsNames", &DirectoryTables::BbsNames},
                  {"BbsNumbers", &DirectoryTables::BbsNumbers},
                  {"OutdialPorts", &DirectoryTables::OutdialPorts},
                  {"OutdialCities", &DirectoryTables::OutdialCities},
                  {"DisplayLines", &DirectoryTables::DisplayLines}};
    for (const auto& t : tables) {
      const std::string& before = (a.*t.table)[i];
      const std::string& after = (b.*t.table)[i];
      if (before != after) {
        difference = std::string(t.name) + "(" + std::to_string(i) + ") " + Printable(before) +
                     " then " + Printable(after);
        return false;
      }
    }
  }
  if (a.keptCount != b.keptCount || a.keptRecords != b.keptRecords) {
    difference =
        "kept records " + std::to_string(a.keptCount) + " then " + std::to_string(b.keptCount);
    return false;
  }
  return true;
}

void CheckFile(const std::string& file) {
  if (!KESTRAVO_CHECK(PutFile(kDirectoryFile, file), "cannot write KESTRAVO.DAT")) return;
  DirectoryTables loaded;
  LoadDirectory(loaded);

  const size_t records = RecordCountOf(file.size());
  const size_t entries = std::min<size_t>(records, kMaxEntries);
  if (!KESTRAVO_CHECK(static_cast<size_t>(loaded.EntryCount) == entries &&
                          static_cast<size_t>(loaded.keptCount) == records - entries &&
                          loaded.keptRecords.size() == (records - entries) * kRecordSize,
                      std::to_string(file.size()) + " bytes gave " +
                          std::to_string(loaded.EntryCount) + " entries and " +
                          std::to_string(loaded.keptCount) + " kept"))
    return;

  for (int i = 1; i <= loaded.EntryCount; ++i) {
    const std::string& number = loaded.BbsNumbers[i];
    const std::string& port = loaded.OutdialPorts[i];
    KESTRAVO_CHECK(
        loaded.BbsNames[i].size() == kNameSize && loaded.OutdialCities[i].size() == kCitySize,
        "entry " + std::to_string(i));
    KESTRAVO_CHECK(number.empty() || number[0] == ' ' || number[0] == '-', Printable(number));
    KESTRAVO_CHECK(port.empty() || port[0] == ' ' || port[0] == '-', Printable(port));
    KESTRAVO_CHECK(
        loaded.DisplayLines[i] == loaded.BbsNames[i] + " " + loaded.OutdialCities[i] + " " + port,
        Printable(loaded.DisplayLines[i]));
  }

  // A kept record holds the file's bytes as they were; a last one cut short
  // is made whole with blanks in its texts and zero in its numbers.
  for (size_t k = 0; k < records - entries; ++k) {
    const size_t offset = (entries + k) * kRecordSize;
    const std::string_view kept =
        std::string_view(loaded.keptRecords).substr(k * kRecordSize, kRecordSize);
    const std::string_view read = std::string_view(file).substr(offset, kRecordSize);
    std::string expected(read);
    for (size_t b = read.size(); b < kRecordSize; ++b) expected += IsNumberByte(b) ? '\0' : ' ';
    KESTRAVO_CHECK(kept == expected, "kept record " + std::to_string(entries + k + 1) + " " +
                                         Printable(kept) + " read from " + Printable(read));
  }

  WriteDirectoryFile(loaded);
  const std::string saved = GetFile(kDirectoryFile);
  if (!KESTRAVO_CHECK(
          saved.size() == records * kRecordSize,
          std::to_string(records) + " records saved as " + std::to_string(saved.size()) + " bytes"))
    return;
  // Whole records of the file come back as they were, but for numbers that
  // no text holds; the kept ones, which were never texts, exactly.
  for (size_t r = 0; r < records; ++r) {
    const std::string_view read = std::string_view(file).substr(r * kRecordSize, kRecordSize);
    if (read.size() < kRecordSize) break;
    const std::string_view written = std::string_view(saved).substr(r * kRecordSize, kRecordSize);
    const std::string expected = r < entries ? RecordAsSaved(read) : std::string(read);
    KESTRAVO_CHECK(written == expected, "record " + std::to_string(r + 1) + " read as " +
                                            Printable(read) + " saved as " + Printable(written));
  }

  DirectoryTables reloaded;
  LoadDirectory(reloaded);
  std::string difference;
  KESTRAVO_CHECK(SameTables(loaded, reloaded, difference), difference);

  // A second save writes the same file.
  WriteDirectoryFile(reloaded);
  KESTRAVO_CHECK(GetFile(kDirectoryFile) == saved, "a second save differs");
}

}  // namespace

int CheckDirectoryFile(const uint8_t* data, size_t size) {
  const InWorkDir work;
  if (!KESTRAVO_CHECK(work.Entered(), "no private directory under TMPDIR")) return 0;
  CheckFile(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

int CheckDirectoryFileKept(const uint8_t* data, size_t size) {
  const InWorkDir work;
  if (!KESTRAVO_CHECK(work.Entered(), "no private directory under TMPDIR")) return 0;
  CheckFile(FullTable() + std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace kestravo::fuzz
