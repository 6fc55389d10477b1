// Whether a program file carries a valid Authenticode signature of one publisher: the signature
// itself, the signer's certificate chain up to a trusted root under the code-signing policy,
// and the signer's public key pinned by the SHA-256 of its encoded SubjectPublicKeyInfo.
#pragma once

#include <windows.h>

#include <string>

#include "handle_owners.h"
#include "held_folder.h"

// A handle on a checked file that keeps it from being changed, renamed, replaced or deleted
// until it is closed, with its folder held (held_folder.h), so what was checked is what gets
// started or loaded by Path(). It cannot be moved either: a copy is moved into place first and
// checked there.
class CheckedFile {
 public:
  CheckedFile() = default;
  ~CheckedFile();
  CheckedFile(CheckedFile&& other) noexcept;
  CheckedFile& operator=(CheckedFile&& other) noexcept;
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  // True when the file was signed by the publisher whose key digest was asked for.
  explicit operator bool() const { return trusted_; }
  // The path to start or load it by: in its held folder's final path, so no link on the way
  // can lead the start or load to another file.
  const std::wstring& Path() const { return path_; }

 private:
  friend CheckedFile CheckPublisherSignature(const wchar_t*, const std::string&);
  HeldFolder folder_;
  std::wstring path_;
  UniqueHandle file_;
  bool trusted_ = false;
};

// keySha256 is the pinned key's digest as 64 hex digits (either case). The file stays locked
// against writes, renames and deletion while the result lives, also when the check failed; it
// can still be read and started. A file that is itself a link is never trusted.
CheckedFile CheckPublisherSignature(const wchar_t* path, const std::string& keySha256);
