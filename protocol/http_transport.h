// HTTP GET through libcurl for the server calls and the update downloads. Every transfer has
// its own handle; nothing but the base URL (and a development CA file) is shared, so the
// operations may run on several threads at once once SetServerBaseUrl has run.
//
// TLS: the server's certificate and host name are verified; on Windows the system certificate
// store decides. Only http and https are ever spoken. Redirects are not followed.
//
// Proxy: each transfer goes the way the system's proxy settings choose for its address
// (system_proxy.h). A proxy that refuses the transfer or asks for credentials fails it; no
// credentials are ever sent.
#pragma once

// Stores the base URL (https, ending in "/", at most 255 characters) in the protocol's server
// context and initialises libcurl globally. Returns 0 on success; non-zero when the URL does
// not fit (nothing is stored) or libcurl's initialisation fails. Call once, on the main thread,
// before any worker thread exists.
int SetServerBaseUrl(const char* url);

// Development and tests only: also trust the CA certificates of this PEM file (null or empty
// for none). Call before any transfer starts.
void SetHttpCaFile(const char* pemPath);

// GETs url: used as given when it contains "http://" or "https://" anywhere, else appended to
// the base URL unchanged (so "/x" gives two slashes after the host). Returns 1 only for status
// 200, with *body a buffer from malloc (release with free) holding the body and a zero byte and
// *length its byte count (0 for an empty body); else 0 and nothing is handed out. A body past
// 8 MiB is no reply of the vendor's: the transfer ends there and fails.
int HttpGet(const char* url, char** body, int* length);

// GETs url and writes the body to path (thread's ANSI code page), replacing any file there.
// expectedCrc32 0 means no check; a mismatch returns 0 and touches no file. Returns 0 when the
// GET fails, the body passes 64 MiB, the file cannot be created or the write fails.
int HttpGetToFile(const char* url, const char* path, unsigned expectedCrc32);
