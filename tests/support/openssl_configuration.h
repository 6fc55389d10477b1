// An OpenSSL configuration that has OpenSSL load a library of the user's as a provider, as any
// program of the user could write one and name it in OPENSSL_CONF.
#pragma once

#include <string>

// The configuration's text; dll is the library's full path.
std::string OpenSslConfigurationLoading(const std::wstring& dll);
