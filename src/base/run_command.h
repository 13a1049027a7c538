// The program's place given to a command of the user's: the command run by
// /bin/sh in this process (execv, so the PID stays the same), with the
// environment it is to find, and the look-up a shell makes for a program.
#pragma once

#include <functional>
#include <string>

namespace kestravo {

// Whether `program` would start: a name with a slash when it is an
// executable file there, a plain name when a folder of the PATH holds one
// (as the shell looks for it). True, so that the shell itself answers,
// when there is no PATH to look in.
bool ProgramFound(const std::string& program);

// Sets or removes a variable of the environment the command will find.
void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

// Runs `script` as /bin/sh -c runs it, in this process's place, its $0 (and
// the name in the shell's own messages) "kestravo". Everything written so
// far is flushed first and `lastStep` runs just before the exec. Returns
// only when the exec failed: the error number.
int RunInPlace(const std::string& script, const std::function<void()>& lastStep);

}  // namespace kestravo
