// Writes an example KESTRAVO.CFG into the current directory, so that the
// program starts without asking for a configuration first. The values are
// placeholders: set your own in the configuration utility.
//
//   make_example_config

#include <cstdio>

#include "config/config_file.h"
#include "config/config_values.h"

int main() {
  kestravo::ConfigValues values;
  values.ComPort = "COM1:";
  values.BaudRate = "2400";
  values.StarlinkUser = "GUEST";
  values.StarlinkPassword = "CHANGEME";
  values.ControlCode = "N";
  values.GalaxyUser = "GUEST";
  values.GalaxyPassword = "CHANGEME";
  kestravo::WriteConfiguration(values);
  std::printf("Wrote %s.\n", kestravo::kConfigFileName);
  return 0;
}
