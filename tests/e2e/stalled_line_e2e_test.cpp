// The dialer on a line that takes nothing (its other end never read), in a
// real terminal: a long paste typed while it waits for the call, then Esc.
// Esc must end the program however many keys wait before it, and none of
// the paste may reach the shell that gets the terminal back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/pty_pair.h"

namespace kestravo::test::e2e {
namespace {

// A pseudo-terminal that takes nothing: its output stopped, as flow control
// stops a line, and its far end never read. Every byte the program sends on
// it waits out the send time-out; nothing the program does to the device
// starts it again (a stop by tcflow outlives raw mode).
class StalledLine {
 public:
  StalledLine() { stopped_ = pty_.Ok() && tcflow(pty_.Slave(), TCOOFF) == 0; }
  bool Ok() const { return stopped_; }
  const std::string& Name() const { return pty_.SlaveName(); }
  // What reached the far end: nothing, while the line stays stalled.
  std::string Sent() const {
    const int master = pty_.Master();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string sent;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0)
      sent.append(buffer, static_cast<size_t>(n));
    return sent;
  }

 private:
  PtyPair pty_;  // the slave held open, its output stopped
  bool stopped_ = false;
};

class StalledLineEndToEnd : public EndToEnd {};

TEST_F(StalledLineEndToEnd, EscAfterALongPasteEndsTheProgramAndTheShellReadsNoneOfIt) {
  StalledLine line;
  ASSERT_TRUE(line.Ok()) << "the line's output could not be stopped";
  CopyMenuFile();
  WriteFile(kDirectoryFile, EncodeEntry(BbsEntry{"Stalled Board", 5551234, "NOWHERE", 101}));
  WriteFile(kConfigFile, kValidConfig);

  TmuxSession tmux(Dir(),
                   "printf 'before\\n'; " + ProgramCommand("dial") +
                       "; echo \"status=$?\"; read line; echo \"got=$line\"",
                   {"KESTRAVO_COM1=" + line.Name()});
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(PassTheTitle(tmux, FirstMenu::Dialer));
  tmux.Send("Enter");
  tmux.Send("End");
  tmux.Send("Enter");
  // The login and the dial command each wait out the time-out; then the
  // dialer waits for the call's result, reading keys for the line.
  ASSERT_TRUE(tmux.WaitFor("Dialing Stalled Board")) << tmux.Capture();

  std::string paste;
  while (paste.size() < 40 * 1024) paste += "echo LEAKED-FROM-THE-PASTE\r";
  // In pieces, as tmux takes no longer command; they reach the program in
  // order, and the Esc after them.
  for (size_t at = 0; at < paste.size(); at += 8000) tmux.Type(paste.substr(at, 8000));
  tmux.Send("Escape");
  // Waited for, not timed: the program has ended when the shell goes on.
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("status=" + std::to_string(kStatusNoCall)), std::string::npos)
      << tmux.Capture();

  // The shell's next read gets what is typed now, not a pasted line.
  tmux.Type("hello");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("got=")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("got=hello"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("LEAKED"), std::string::npos) << screen;
  EXPECT_EQ(line.Sent(), "");
}

}  // namespace
}  // namespace kestravo::test::e2e
