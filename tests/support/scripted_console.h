// A console for tests: keys come from a script, the screen is whatever the
// program last presented, nothing waits and nothing is drawn.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kestravo::test {

class ScriptedConsole : public Console {
 public:
  // Queues keys: Type("ab") queues 'a' and 'b'; Key(ExtendedKey(72)) queues Up.
  ScriptedConsole& Type(std::string_view text);
  ScriptedConsole& Key(const PcKey& key);
  ScriptedConsole& Keys(std::initializer_list<PcKey> keys);
  // Steps in order: an extended key ("\0" and the scan code) as it is, any
  // other text typed key by key.
  ScriptedConsole& Steps(std::initializer_list<std::string> steps);

  void Present(const ScreenImage& image, int bells) override;
  PcKey PollKey() override;
  // With the script used up, gives Esc so that a screen under test ends, and
  // counts it: a test that did not mean to run out checks Starved() == 0.
  PcKey WaitKey() override;
  void WaitForActivity(int) override {}

  size_t KeysLeft() const { return keys_.size(); }
  int Starved() const { return starved_; }
  int Presents() const { return presents_; }
  const ScreenImage& LastImage() const { return last_; }

 private:
  PcKey Next();

  std::deque<PcKey> keys_;
  ScreenImage last_{};
  int presents_ = 0;
  int starved_ = 0;
};

// Common keys as the PC gives them.
namespace keys {
inline const PcKey kEnter = kEnterKey;
inline const PcKey kEsc = kEscKey;
inline const PcKey kTab(1, static_cast<char>(kTabCode));
inline const PcKey kBackspace(1, static_cast<char>(kBackspaceCode));
inline const PcKey kUp = ExtendedKey(kUpScan);
inline const PcKey kDown = ExtendedKey(kDownScan);
inline const PcKey kLeft = ExtendedKey(kLeftScan);
inline const PcKey kRight = ExtendedKey(kRightScan);
inline const PcKey kHome = ExtendedKey(kHomeScan);
inline const PcKey kEnd = ExtendedKey(kEndScan);
inline const PcKey kPgUp = ExtendedKey(kPgUpScan);
inline const PcKey kPgDn = ExtendedKey(kPgDnScan);
inline const PcKey kIns = ExtendedKey(kInsScan);
inline const PcKey kDel = ExtendedKey(kDelScan);
inline const PcKey kShiftTab = ExtendedKey(kShiftTabScan);
inline PcKey F(int n) {
  return ExtendedKey(static_cast<unsigned char>(n <= 10 ? kF1Scan - 1 + n : kF11Scan - 11 + n));
}
}  // namespace keys

}  // namespace kestravo::test
