#include "shell/hand_off.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/program.h"

namespace kestravo {
namespace {

// A command the shell runs as one program is run with exec, so that it
// keeps the PID; its program is looked for first when its name means the
// same to the shell as it stands.
TEST(HandOff, HowTheShellRunsACommand) {
  struct Case {
    std::string command;
    std::string script;
    std::string program;
  };
  const std::vector<Case> cases = {
      {"picocom -b 2400 \"$KESTRAVO_LINE\"", "exec picocom -b 2400 \"$KESTRAVO_LINE\"", "picocom"},
      {"  /usr/bin/picocom x", "exec /usr/bin/picocom x", "/usr/bin/picocom"},
      {"socat - tcp:host:3000 2>&1", "exec socat - tcp:host:3000 2>&1", "socat"},
      {"python3 -m serial.tools.miniterm 'rfc2217://h:1' 2>/dev/null",
       "exec python3 -m serial.tools.miniterm 'rfc2217://h:1' 2>/dev/null", "python3"},
      // Operators inside quotes join nothing.
      {"picocom --imap 'a;b|c'", "exec picocom --imap 'a;b|c'", "picocom"},
      {"echo \"a && b\"", "echo \"a && b\"", ""},
      // A name the shell expands or unquotes first: exec, but no look-up.
      {"\"$HOME/bin/term\" x", "exec \"$HOME/bin/term\" x", ""},
      {"'my term'", "exec 'my term'", ""},
      // More than one command, a builtin, an assignment, a reserved word:
      // the shell's own business.
      {"stty -F x -hupcl; picocom x", "stty -F x -hupcl; picocom x", ""},
      {"picocom x || echo failed", "picocom x || echo failed", ""},
      {"picocom x &", "picocom x &", ""},
      {"(picocom x)", "(picocom x)", ""},
      {"exec picocom x", "exec picocom x", ""},
      {"exit 127", "exit 127", ""},
      {"cd /tmp", "cd /tmp", ""},
      {"TERM=vt100 picocom x", "TERM=vt100 picocom x", ""},
      {"if true; then picocom x; fi", "if true; then picocom x; fi", ""},
      {"picocom 'unclosed", "picocom 'unclosed", ""},
      {"picocom x\nminicom", "picocom x\nminicom", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ShellPlan plan = PlanShellCommand(c.command);
    EXPECT_EQ(plan.script, c.script);
    EXPECT_EQ(plan.program, c.program);
  }
}

TEST(HandOff, TheConnectedLineSaysWhoAnsweredWhereAndThatTheLineIsUp) {
  CallUp board;
  board.up = true;
  board.board = "Copper Kettle BBS";
  EXPECT_EQ(ConnectedLine(board, "/dev/ttyUSB0", "2400"),
            "kestravo: Copper Kettle BBS answered on /dev/ttyUSB0 at 2400 7E1; the line is up.");
  CallUp service;
  service.up = true;
  service.service = "GA  Galaxy";
  service.eightBits = true;
  EXPECT_EQ(ConnectedLine(service, "rfc2217:modem:3000", "9600"),
            "kestravo: the network's service GA  Galaxy is on line on rfc2217:modem:3000 at 9600 "
            "8N1; the line is up.");
}

}  // namespace
}  // namespace kestravo
