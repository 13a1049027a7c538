#include "support/scripted_console.h"

namespace kestravo::test {

ScriptedConsole& ScriptedConsole::Type(std::string_view text) {
  for (char c : text) keys_.push_back(PcKey(1, c));
  return *this;
}

ScriptedConsole& ScriptedConsole::Key(const PcKey& key) {
  keys_.push_back(key);
  return *this;
}

ScriptedConsole& ScriptedConsole::Keys(std::initializer_list<PcKey> keys) {
  for (const PcKey& k : keys) keys_.push_back(k);
  return *this;
}

ScriptedConsole& ScriptedConsole::Steps(std::initializer_list<std::string> steps) {
  for (const std::string& step : steps) {
    if (step.size() == 2 && step[0] == '\0') {
      Key(step);
    } else {
      Type(step);
    }
  }
  return *this;
}

void ScriptedConsole::Present(const ScreenImage& image, int) {
  last_ = image;
  ++presents_;
}

PcKey ScriptedConsole::Next() {
  PcKey key = keys_.front();
  keys_.pop_front();
  // The keyboard flips its insert toggle as it hands over Ins.
  if (key == kInsKey) FlipInsert();
  return key;
}

PcKey ScriptedConsole::PollKey() {
  return keys_.empty() ? PcKey() : Next();
}

PcKey ScriptedConsole::WaitKey() {
  if (keys_.empty()) {
    ++starved_;
    return kEscKey;
  }
  return Next();
}

}  // namespace kestravo::test
