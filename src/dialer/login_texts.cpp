/*
 * Builds the lines sent to the network by joining the given texts unchanged, each ended by a
 * carriage return.
 */
#include "dialer/login_texts.h"

namespace kestravo {

std::string LoginLine(std::string_view loginPrefix, std::string_view user, std::string_view port,
                      std::string_view password) {
  std::string line;
  // The 3 counts the colon, the semicolon and the carriage return, so the appends below need no
  // further allocation.
  line.reserve(loginPrefix.size() + user.size() + port.size() + password.size() + 3);
  line.append(loginPrefix).append(user).append(":").append(port).append(";").append(password);
  line.append(kCarriageReturn);
  return line;
}

std::string NetworkLogin(std::string_view user, std::string_view password) {
  std::string line(user);
  line.append(";").append(password).append(kCarriageReturn);
  return line;
}

std::string DialCommand(std::string_view number) {
  std::string command = "D";
  command.append(number).append(kCarriageReturn);
  return command;
}

}  // namespace kestravo
