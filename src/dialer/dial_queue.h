// The entries marked for dialing, in the order of marking, and the slot the
// dial sequence is working on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestravo {

// Marking the twentieth entry starts dialing at once.
inline constexpr int16_t kMarkLimit = 20;

struct DialQueue {
  // Slots 1 to Length hold directory entry numbers; slot 0 is never used.
  // One entry may stand in several slots: it is then dialed once for each.
  std::array<int16_t, kMarkLimit + 1> entries{};
  int16_t Length = 0;
  // The slot being dialed, 0 before the first attempt.
  int16_t Position = 0;
};

// Appends entry `entry` to the queue. True when the queue is now full and
// dialing starts. Pre: Length < kMarkLimit.
bool MarkEntry(DialQueue& queue, int16_t entry);

// Slots 1 to Length back to 0, Position and Length 0.
void EmptyQueue(DialQueue& queue);

// The slot after the current one: 1 after the last, so the queue is dialed
// in rotation.
int16_t NextSlot(const DialQueue& queue);

}  // namespace kestravo
