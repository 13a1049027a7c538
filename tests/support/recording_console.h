// A scripted console that keeps the screen as it was presented at each key
// read, so a test can check what the user saw before every key, and how many
// windows a watched window kit had open then.
#pragma once

#include <vector>

#include "support/screen_dump.h"
#include "support/scripted_console.h"
#include "ui/text_screen.h"
#include "ui/window_kit.h"

namespace kestravo::test {

struct KeySnapshot {
  ScreenImage image;
  int bells = 0;     // the screen's running count of bells when the key was read
  int windows = -1;  // the watched kit's open windows then (-1: none watched)
};

class RecordingConsole : public ScriptedConsole {
 public:
  void Present(const ScreenImage& image, int bells) override {
    ScriptedConsole::Present(image, bells);
    bells_ = bells;
  }
  PcKey WaitKey() override {
    snapshots_.push_back({LastImage(), bells_, kit_ == nullptr ? -1 : kit_->WindowCount()});
    return ScriptedConsole::WaitKey();
  }

  // Sets the keyboard's insert toggle as if Ins had been pressed before.
  void SetInsert(bool on) {
    if (InsertToggle() != on) FlipInsert();
  }

  // Counts the kit's open windows at every key read from now on.
  void Watch(const WindowKit& kit) { kit_ = &kit; }

  const std::vector<KeySnapshot>& Snapshots() const { return snapshots_; }

 private:
  const WindowKit* kit_ = nullptr;
  std::vector<KeySnapshot> snapshots_;
  int bells_ = 0;
};

}  // namespace kestravo::test
