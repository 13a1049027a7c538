#include "directory/directory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "base/fatal.h"
#include "base/file_io.h"
#include "base/pc_text.h"
#include "directory/bbs_entry.h"

namespace kestravo {
namespace {

// Far more records than anyone keeps, yet little memory: a larger file is
// not a directory, and reading it all in would only exhaust memory.
constexpr int64_t kMaxFileRecords = 1'000'000;
constexpr int64_t kMaxFileBytes = kMaxFileRecords * kRecordSize;

// The number of records in a file of `length` bytes: length / 60 to the
// nearest whole number, an exact half to the even one, so a last record of
// more than half its length counts.
int64_t RecordCount(int64_t length) {
  int64_t count = length / kRecordSize;
  const int64_t rest = length % kRecordSize;
  if (rest * 2 > kRecordSize || (rest * 2 == kRecordSize && count % 2 == 1)) ++count;
  return count;
}

// Record k (from 1) of the file's bytes; past the end it is cut short.
std::string_view Record(const std::string& bytes, int64_t k) {
  const size_t offset = static_cast<size_t>((k - 1) * kRecordSize);
  if (offset >= bytes.size()) return {};
  return std::string_view(bytes).substr(offset, kRecordSize);
}

}  // namespace

void BuildDisplayLine(DirectoryTables& tables, int i) {
  tables.DisplayLines[i] =
      tables.BbsNames[i] + " " + tables.OutdialCities[i] + " " + tables.OutdialPorts[i];
}

void RebuildDisplayLines(DirectoryTables& tables) {
  const int last = std::min<int>(tables.EntryCount, kDirectorySlots - 1);
  for (int i = 1; i <= last; ++i) BuildDisplayLine(tables, i);
}

void LoadDirectory(DirectoryTables& tables) {
  std::string bytes;
  const ReadResult read = ReadFileStart(kDirectoryFile, kMaxFileBytes + 1, bytes);
  if (read.step == ReadStep::NotRegular) Fatal(NotRegularFileMessage(kDirectoryFile, read));
  if (!read.ok()) {
    if (!read.missing()) FatalErrno("Cannot read KESTRAVO.DAT", read.error);
    // A first run: the directory starts empty, and its file with it.
    if (!CreateEmptyFile(kDirectoryFile, 0644)) FatalErrno("Cannot create KESTRAVO.DAT", errno);
  }
  if (bytes.size() > kMaxFileBytes) FatalErrno("Cannot read KESTRAVO.DAT", EFBIG);

  // A last record cut short is read as far as it goes; what it lacks is
  // taken as blanks in the texts and zero in the numbers (DecodeEntry). A
  // fragment of half a record or less does not count as a record at all.
  const int64_t count = RecordCount(static_cast<int64_t>(bytes.size()));
  const int loaded = static_cast<int>(std::min<int64_t>(count, kMaxEntries));
  for (int i = 1; i <= loaded; ++i) {
    const BbsEntry entry = DecodeEntry(Record(bytes, i));
    tables.BbsNames[i] = entry.name;
    tables.BbsNumbers[i] = NumberToText(entry.number);
    tables.OutdialPorts[i] = NumberToText(entry.port);
    tables.OutdialCities[i] = entry.city;
  }
  tables.EntryCount = static_cast<int16_t>(loaded);

  tables.keptRecords.clear();
  tables.keptCount = static_cast<int>(count - loaded);
  for (int64_t k = loaded + 1; k <= count; ++k)
    tables.keptRecords += EncodeEntry(DecodeEntry(Record(bytes, k)));

  RebuildDisplayLines(tables);
}

void WriteDirectoryFile(const DirectoryTables& tables) {
  std::string bytes;
  const int last = std::clamp<int>(tables.EntryCount, 0, kDirectorySlots - 1);
  bytes.reserve(static_cast<size_t>(last) * kRecordSize + tables.keptRecords.size());
  for (int i = 1; i <= last; ++i) {
    // An emptied entry is left out and the records after it close up.
    if (tables.BbsNames[i].empty()) continue;
    BbsEntry entry;
    entry.name = tables.BbsNames[i];
    entry.number = TextToNumber(tables.BbsNumbers[i]);
    entry.city = tables.OutdialCities[i];
    entry.port = PortFromText(tables.OutdialPorts[i]);
    bytes += EncodeEntry(entry);
  }
  bytes += tables.keptRecords;

  // The new directory is complete on disk before it takes the old one's name,
  // so at every moment one of the two files holds a whole directory.
  const ReplaceResult result = ReplaceFile(kDirectoryFile, kDirectoryTempFile, bytes, FileModes{});
  switch (result.step) {
    case ReplaceStep::Done:
      return;
    case ReplaceStep::ResolveLink:
      FatalErrno("Cannot save KESTRAVO.DAT: the link cannot be followed", result.error);
    case ReplaceStep::CreateTemp:
      FatalErrno("Cannot create KESTRAVO.TMP", result.error);
    case ReplaceStep::WriteTemp:
      FatalErrno("Cannot write KESTRAVO.TMP", result.error);
    case ReplaceStep::Rename:
      FatalErrno("Cannot replace KESTRAVO.DAT", result.error);
    case ReplaceStep::SyncDirectory:
      FatalErrno("Cannot sync the directory of KESTRAVO.DAT", result.error);
  }
}

}  // namespace kestravo
