// The folder of a program or library the client checks and then starts or loads, held from
// before the check until the start or load is done. The check holds the file itself, but a start
// or load by path resolves the path again: a folder on the way that is a junction could be
// retargeted in between, or a folder renamed away and another put in its place. Held open without
// delete sharing, the folder cannot be renamed or removed, nor can any folder above it while a
// file below is open; and its final path, as Windows resolved it through any link on the way,
// names no link. What lies under that path stays what was checked.
#pragma once

#include <windows.h>

#include <string>

#include "handle_owners.h"

class HeldFolder {
 public:
  HeldFolder() = default;
  // Holds folder (with or without its trailing backslash).
  explicit HeldFolder(const std::wstring& folder);
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // The folder's final path with a trailing backslash, in a form the start and load calls take
  // (its short form where the long one leaves no room for a file name); empty when not held.
  const std::wstring& Path() const { return path_; }
  // Its final path in long form, which Windows gives for every file opened under it.
  const std::wstring& LongPath() const { return longPath_; }

 private:
  UniqueHandle handle_;
  std::wstring path_;
  std::wstring longPath_;
};
