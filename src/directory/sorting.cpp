#include "directory/sorting.h"

#include <algorithm>
#include <utility>

#include "base/pc_text.h"
#include "directory/directory_file.h"

namespace kestravo {
namespace {

// Exchanges the four texts of two entries; their characters stay where they
// are, only the strings' handles change places.
void ExchangeEntries(DirectoryTables& tables, int a, int b) {
  std::swap(tables.BbsNames[a], tables.BbsNames[b]);
  std::swap(tables.BbsNumbers[a], tables.BbsNumbers[b]);
  std::swap(tables.OutdialPorts[a], tables.OutdialPorts[b]);
  std::swap(tables.OutdialCities[a], tables.OutdialCities[b]);
}

int LastEntry(const DirectoryTables& tables) {
  return std::clamp<int>(tables.EntryCount, 0, kDirectorySlots - 1);
}

// The gap-halving insertion sort. Its gap sequence and loop order decide
// where entries with equal keys end, so they are kept as they are.
void SortByKey(DirectoryTables& tables, const DirectoryTable& key, EntryMoves* moves) {
  const int count = LastEntry(tables);
  // origin[p]: the position the entry now at p stood at before the sort.
  EntryMoves origin{};
  for (int p = 1; p <= count; ++p) origin[p] = static_cast<int16_t>(p);
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int k = gap + 1; k <= count; ++k) {
      for (int j = k - gap; j >= 1; j -= gap) {
        if (CompareTexts(key[j], key[j + gap]) <= 0) break;
        ExchangeEntries(tables, j, j + gap);
        std::swap(origin[j], origin[j + gap]);
      }
    }
  }
  if (moves != nullptr) {
    moves->fill(0);
    for (int p = 1; p <= count; ++p) (*moves)[origin[p]] = static_cast<int16_t>(p);
  }
  RebuildDisplayLines(tables);
}

}  // namespace

int CompareTexts(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortByName(DirectoryTables& tables, EntryMoves* moves) {
  SortByKey(tables, tables.BbsNames, moves);
}
void SortByCity(DirectoryTables& tables, EntryMoves* moves) {
  SortByKey(tables, tables.OutdialCities, moves);
}
void SortByPort(DirectoryTables& tables, EntryMoves* moves) {
  SortByKey(tables, tables.OutdialPorts, moves);
}

void RemoveDeletedEntry(DirectoryTables& tables) {
  const int count = LastEntry(tables);
  for (int a = 1; a < count; ++a)
    if (TextToNumber(tables.BbsNumbers[a]) < 1) ExchangeEntries(tables, a, a + 1);
  RebuildDisplayLines(tables);
}

}  // namespace kestravo
