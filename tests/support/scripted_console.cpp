/*
 * Plays keyboard and line from one queue of steps, so keys and line happenings keep the order in
 * which they were queued. PollKey takes a key only when one is at the front. Line steps are
 * carried out by waiting: WaitKey runs all that stand before the next key, WaitForActivity one per
 * call.
 */
#include "support/scripted_console.h"

#include <algorithm>

namespace kestravo::test {

ScriptedConsole& ScriptedConsole::Type(std::string_view text) {
  for (char c : text) script_.push_back(Step{false, PcKey(1, c), {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Key(const PcKey& key) {
  script_.push_back(Step{false, key, {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Keys(std::initializer_list<PcKey> keys) {
  for (const PcKey& k : keys) Key(k);
  return *this;
}

ScriptedConsole& ScriptedConsole::Steps(std::initializer_list<std::string> steps) {
  for (const std::string& step : steps) {
    // The zero byte needs a string built with an explicit length: a plain literal that starts with
    // it converts to an empty string, which queues nothing.
    if (step.size() == 2 && step[0] == '\0') {
      Key(step);
    } else {
      Type(step);
    }
  }
  return *this;
}

ScriptedConsole& ScriptedConsole::Arrives(std::string_view bytes) {
  script_.push_back(Step{true, std::string(bytes), {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Then(std::function<void()> happening) {
  script_.push_back(Step{true, std::string(), std::move(happening)});
  return *this;
}

void ScriptedConsole::Present(const ScreenImage& image, int) {
  last_ = image;
  ++presents_;
}

void ScriptedConsole::Deliver(const Step& step) {
  if (step.happening) {
    step.happening();
  } else if (sink_) {
    sink_(step.bytes);
  }
}

PcKey ScriptedConsole::Next() {
  PcKey key = script_.front().bytes;
  script_.pop_front();
  idlePolls_ = 0;
  // The keyboard flips its insert toggle as it hands over Ins.
  if (key == kInsKey) FlipInsert();
  return key;
}

PcKey ScriptedConsole::PollKey() {
  if (!script_.empty() && !script_.front().line) return Next();
  // Counts polls since the last key taken or WaitForActivity; with the limit at 10000, poll 10001
  // gives Esc.
  if (++idlePolls_ > kSpinLimit) {
    spun_ = true;
    idlePolls_ = 0;
    return kEscKey;
  }
  return PcKey();
}

PcKey ScriptedConsole::WaitKey() {
  while (!script_.empty() && script_.front().line) {
    // Deliver works on a reference into the queue, so the step is removed only afterwards.
    Deliver(script_.front());
    script_.pop_front();
  }
  if (script_.empty()) {
    ++starved_;
    return kEscKey;
  }
  return Next();
}

void ScriptedConsole::WaitForActivity(int) {
  if (waits_.size() < kWaitsKept) waits_.push_back(last_);
  ++waitCount_;
  // The frame's address stands for the stack depth: waits at the same depth add nothing to the
  // set.
  waitFrames_.insert(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  idlePolls_ = 0;
  if (script_.empty()) {
    ++starved_;
    // This call hands over no key, so Esc is queued for the next PollKey or WaitKey.
    script_.push_back(Step{false, kEscKey, {}});
    return;
  }
  if (!script_.front().line) return;
  Deliver(script_.front());
  script_.pop_front();
}

bool ScriptedConsole::EscTyped() {
  for (const Step& step : script_) {
    if (step.line) return false;
    if (step.bytes == kEscKey) return true;
  }
  return false;
}

int ScriptedConsole::DropTypedAhead() {
  const auto ahead =
      std::find_if(script_.begin(), script_.end(), [](const Step& s) { return s.line; });
  const bool esc =
      std::any_of(script_.begin(), ahead, [](const Step& s) { return s.bytes == kEscKey; });
  // With a, Esc, b ahead, 3 steps are erased, one Esc is put back, and 2 are reported as dropped.
  const int dropped = static_cast<int>(ahead - script_.begin()) - (esc ? 1 : 0);
  script_.erase(script_.begin(), ahead);
  if (esc) script_.push_front(Step{false, kEscKey, {}});
  return dropped;
}

}  // namespace kestravo::test
