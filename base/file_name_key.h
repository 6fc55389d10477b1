// The one rule for whether two paths name the same file, for the engine's task table and the
// client's claims on files alike: two paths with the same key name the same file.
//
// On Windows, as the file system compares names: either separator, and letter case ignored by
// the system's own upper-case table (the one NTFS keeps a copy of and ordinal case-insensitive
// comparison uses). It pairs letters one to one, with no linguistic casing: "σ" meets "Σ", while
// "ς", "ß", "ẞ", "SS", "ı" and the Kelvin sign are each a name of their own. Trailing dots and
// spaces and 8.3 short names are taken as spelt: the names compared are plain ones, in folders
// as the user chose them. Elsewhere a path is its own key, as POSIX file systems tell case.
#pragma once

#include <string>
#include <string_view>

std::u16string FileNameKey(std::u16string_view path);
std::wstring FileNameKey(std::wstring_view path);
