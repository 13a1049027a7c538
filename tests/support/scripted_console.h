// A console for tests: keys come from a script, the screen is whatever the
// program last presented, nothing waits and nothing is drawn. The script may
// also hold text that arrives on the serial line: it is delivered when the
// program waits for the keyboard or the line (between two passes of a
// waiting loop), so a dialer screen can be driven pass by pass.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace kestravo::test {

class ScriptedConsole : public Console {
 public:
  // Queues keys: Type("ab") queues 'a' and 'b'; Key(ExtendedKey(kUpScan)) queues Up.
  ScriptedConsole& Type(std::string_view text);
  ScriptedConsole& Key(const PcKey& key);
  ScriptedConsole& Keys(std::initializer_list<PcKey> keys);
  // Steps in order: an extended key ("\0" and the scan code) as it is, any
  // other text typed key by key.
  ScriptedConsole& Steps(std::initializer_list<std::string> steps);
  // Queues text that the line delivers (to the sink) once the program waits
  // after every step queued before it has been taken.
  ScriptedConsole& Arrives(std::string_view bytes);
  // Queues something that happens to the line (it is unplugged, say) once
  // the program waits, in the script's order like line text.
  ScriptedConsole& Then(std::function<void()> happening);
  // One wait of the program in which nothing comes.
  ScriptedConsole& Quiet() {
    return Then([] {});
  }
  // Where line text goes: the test's serial port.
  void SetLineSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

  void Present(const ScreenImage& image, int bells) override;
  // The next key when a key is next in the script; "" when line text or
  // nothing is.
  PcKey PollKey() override;
  // With the script used up, gives Esc so that a screen under test ends, and
  // counts it: a test that did not mean to run out checks Starved() == 0.
  // Line text met on the way is delivered: it arrived while the program
  // waited for a key.
  PcKey WaitKey() override;
  // Delivers the next line text, or returns at once when a key is next. With
  // the script used up it queues Esc, counted as Starved. Each wait keeps the
  // screen as it was shown then (Waits()).
  void WaitForActivity(int timeoutMs) override;
  // The keys typed ahead are the keys before the next line text or
  // happening: an Esc among them is typed; dropping them leaves that Esc.
  bool EscTyped() override;
  int DropTypedAhead() override;

  size_t KeysLeft() const { return script_.size(); }
  int Starved() const { return starved_; }
  int Presents() const { return presents_; }
  const ScreenImage& LastImage() const { return last_; }
  // The screens of the first kWaitsKept waits (a long run keeps no more).
  static constexpr size_t kWaitsKept = 2000;
  const std::vector<ScreenImage>& Waits() const { return waits_; }
  size_t WaitCount() const { return waitCount_; }
  // The different depths of the stack the program waited at: a program whose
  // loops hand on rather than call deeper waits at a few, however long it runs.
  size_t WaitDepths() const { return waitFrames_.size(); }
  // A program that polls the keyboard this often in a row with nothing in
  // between (no wait, no key) is spinning: the console then gives Esc so the
  // test ends, and Spun() tells.
  static constexpr int kSpinLimit = 10000;
  bool Spun() const { return spun_; }

 private:
  struct Step {
    bool line = false;
    std::string bytes;                // the key, or the line's text
    std::function<void()> happening;  // for a line step, run instead of a delivery
  };
  PcKey Next();
  void Deliver(const Step& step);

  std::deque<Step> script_;
  std::function<void(std::string_view)> sink_;
  ScreenImage last_{};
  std::vector<ScreenImage> waits_;
  size_t waitCount_ = 0;
  std::set<uintptr_t> waitFrames_;
  int presents_ = 0;
  int starved_ = 0;
  int idlePolls_ = 0;
  bool spun_ = false;
};

// Common keys as the PC gives them.
namespace keys {
inline const PcKey kEnter = kEnterKey;
inline const PcKey kEsc = kEscKey;
inline const PcKey kTab(1, static_cast<char>(kTabCode));
inline const PcKey kBackspace = kBackspaceKey;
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
