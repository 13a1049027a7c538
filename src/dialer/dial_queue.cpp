/*
 * Entries are appended in marking order and walked in rotation; NextSlot only computes a slot,
 * leaving the caller to store it in Position.
 */
#include "dialer/dial_queue.h"

namespace kestravo {

bool MarkEntry(DialQueue& queue, int16_t entry) {
  queue.Length = static_cast<int16_t>(queue.Length + 1);
  queue.entries[static_cast<size_t>(queue.Length)] = entry;
  return queue.Length >= kMarkLimit;
}

void EmptyQueue(DialQueue& queue) {
  for (int slot = 1; slot <= queue.Length; ++slot) queue.entries[static_cast<size_t>(slot)] = 0;
  queue.Position = 0;
  queue.Length = 0;
}

int16_t NextSlot(const DialQueue& queue) {
  // With Length 3, Position 0 gives 1, 2 gives 3 and 3 gives 1.
  return queue.Position == queue.Length ? int16_t{1} : static_cast<int16_t>(queue.Position + 1);
}

}  // namespace kestravo
