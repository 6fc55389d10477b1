#include "openssl_configuration.h"

#include "temp_folder.h"

std::string OpenSslConfigurationLoading(const std::wstring& dll) {
  // A backslash escapes the next character in a configuration's values.
  std::string path;
  for (char c : Narrow(dll)) path += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "openssl_conf = init\n"
         "[init]\nproviders = providers\n"
         "[providers]\nplanted = planted\ndefault = default\n"
         "[planted]\nmodule = " +
         path +
         "\nactivate = 1\n"
         "[default]\nactivate = 1\n";
}
