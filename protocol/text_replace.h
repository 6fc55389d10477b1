// String replacement for the envelope's URL form.
#pragma once

#include <string>

// Replaces every occurrence of search in text. An empty text or search returns text unchanged.
// With an empty replacement the search starts over from the beginning after each removal, so
// removals that join new occurrences remove those too ("aabb" without "ab" is ""). Otherwise
// the search goes on after the inserted replacement, which is never searched again.
std::string ReplaceAll(std::string text, std::string search, std::string replacement);

// Percent-escapes the three base64 characters that mean something in a URL query:
// "+" -> "%2B", "=" -> "%3D", "/" -> "%2F".
std::string EscapeBase64ForUrl(std::string base64);
