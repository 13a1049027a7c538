// The UUCP-style lock file that many serial programs (dialers, terminal
// programs, cu) look for before they use a device: LCK..NAME in the lock
// folder (/var/lock), holding the holder's PID as ten characters and a
// line end. A program that honours it keeps off a device that another
// holds, and one whose holder has died (its PID no longer runs) is stale
// and removed: only the stale file read goes, never a fresh lock another
// program made in its place meanwhile.
//
// The file is written under a name of its own and then linked to its lock
// name, so that another program never reads a half-written lock, and a
// planted link at the lock name is never followed. A lock folder that is
// missing or not writable is no error: the line is then kept to us by its
// flock and exclusive mode alone.
//
// However the program ends while it holds a lock (Release, exit, Fatal, a
// termination or crash signal) the lock file goes; only SIGKILL leaves it,
// stale, for the next program to remove.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestravo {

inline constexpr char kLockFolder[] = "/var/lock";

// The lock's file name for a device, from the device's real path:
// "LCK..ttyS0" for /dev/ttyS0, "LCK..pts_3" for /dev/pts/3 (the part after
// /dev/, slashes as underscores), the last part of any other path.
std::string LockFileName(std::string_view devicePath);
// What a lock holds: the PID right-aligned in ten characters, a line end.
std::string LockFileContent(long pid);
// The PID a lock names: its ASCII form with blanks around it and an
// optional line end, or the four-byte binary form of older programs; 0 for
// anything else.
long ParseLockPid(std::string_view content);

class UucpLock {
 public:
  enum class Outcome {
    Taken,       // the lock is ours
    Skipped,     // no lock folder we may write to: none taken, none needed
    Held,        // a running process holds it
    Stuck,       // a stale lock that we may not remove
    Unreadable,  // a file at the lock's name that names no process
  };
  struct Result {
    Outcome outcome = Outcome::Skipped;
    long holder = 0;   // Held, Stuck: the PID the lock names
    std::string file;  // the lock file's path (empty when Skipped)
    int error = 0;     // Stuck: why it could not be removed
  };

  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock of `devicePath` in `folder`, removing a stale one first.
  // `staleRead`, when given, runs each time a stale lock has been read and
  // before it is removed: the tests take the lock from another process
  // there. Pre: no lock taken by this object (Release first).
  Result Take(const std::string& devicePath, const std::string& folder,
              const std::function<void()>& staleRead = nullptr);
  // Removes the lock, if it is still ours. Does nothing without one.
  void Release();
  bool Holding() const { return !file_.empty(); }

 private:
  std::string file_;
};

}  // namespace kestravo
