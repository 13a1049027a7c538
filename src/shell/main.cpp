#include <memory>
#include <string>

#include "platform/console.h"
#include "shell/dispatch.h"
#include "shell/program.h"

namespace {

// Until the terminal is built the program has no screen to draw on.
class NullConsole : public kestravo::Console {
 public:
  void Present(const kestravo::ScreenImage&, int) override {}
  kestravo::PcKey PollKey() override { return "\x1b"; }
  kestravo::PcKey WaitKey() override { return "\x1b"; }
  void WaitForActivity(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  NullConsole console;
  auto program = std::make_unique<kestravo::Program>(console);
  program->commandTail = tail;
  kestravo::RunScreens(kestravo::Screen::StartUp, *program);
  return 0;
}
