// OpenSSL for an elevated process: started before anything else uses it, so that it never reads
// a configuration file. A configuration (the one OPENSSL_CONF names, which any program of the
// user can set, or one in OpenSSL's built-in folder) may load a library of its choosing or steer
// the TLS; the first start of OpenSSL in a process decides whether one is ever read.
#pragma once

// Starts OpenSSL without its configuration; every later start in the process keeps it so.
// False when OpenSSL could not start.
bool StartOpenSslUnconfigured();
