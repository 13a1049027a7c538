// A pseudo-terminal pair for a test: the slave stands for a serial device (or
// a terminal) that the program opens by its name or is given, the master is
// the far end the test plays. Both ends are closed however the test ends, and
// no program the test starts inherits either. ScopedVariable
// (support/scoped_variable.h) names the slave in KESTRAVO_COMn for a test.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

namespace kestravo::test {

// How the slave's settings start.
enum class PtyStart {
  // Raw: every byte through unchanged, as the far end of a line wants it.
  kRaw,
  // The kernel's own settings (canonical, echoing) with HUPCL set, as a
  // serial device often is before a program takes it: the settings a
  // program must give back, unlike anything it sets itself.
  kFreshDevice,
};

class PtyPair {
 public:
  explicit PtyPair(PtyStart start = PtyStart::kRaw);
  // A terminal of `cols` x `rows` with the kernel's own settings, as a
  // user's shell has it.
  PtyPair(unsigned short cols, unsigned short rows);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // False when the pair could not be opened or its settings made; a test
  // asserts it before anything else.
  bool Ok() const { return ok_; }
  // -1 once closed (or released).
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // The slave's path, /dev/pts/N.
  const std::string& SlaveName() const { return slaveName_; }

  // The slave closed here, so that a program that opens it by name is its
  // only user.
  void CloseSlave();
  // The far end gone: the slave reads as hung up from then on.
  void CloseMaster();
  // The master handed to an owner of the test's, which closes it; this pair
  // keeps no hold on it.
  int ReleaseMaster();

  // The slave's settings as they are now (a master reports its slave's).
  // A failed read is a failure of the test.
  termios Settings() const;
  // What reached the far end: read until `wanted` bytes have come, the line
  // stayed quiet for `quietMs`, or it closed.
  std::string ReadMaster(size_t wanted, int quietMs) const;

 private:
  void Open(unsigned short cols, unsigned short rows);

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  bool ok_ = false;
};

}  // namespace kestravo::test
