// The name a download takes in its folder, and what was there before it. Nothing the user had is
// lost: a file this row did not download goes to the Recycle Bin before the download takes its
// name, and the client's own files are never a download's target.
#pragma once

#include <string>

// A file as the file system knows it: its volume and index, size and last write. Two equal
// identities are the same file with the same content as far as the system can tell.
struct FileIdentity {
  unsigned long volume = 0;
  unsigned long long index = 0;
  unsigned long long size = 0;
  unsigned long long written = 0;
  bool known = false;

  bool operator==(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index &&
           size == other.size && written == other.written;
  }
};

// The identity of the file at path; not known when there is none.
FileIdentity IdentifyFile(const std::wstring& path);

// True when folder is the client's own folder (the running program's, however it is spelt: by
// another case, a short name or through a link) and name is one of the files the client keeps
// there: the program, the engine, gameTools.ini, gameList.dat, the updater and the crash
// reporter.
bool IsClientFile(const std::wstring& folder, const std::wstring& name);

enum class TargetState {
  kFree,         // nothing has the name (any more)
  kNotAFile,     // a folder or device has the name: nothing is moved
  kNotRecycled,  // the user's file could not go to the Recycle Bin; it stays
  kNotRemoved,   // this row's own earlier download could not be removed
};

// Makes folder\name free for a download: nothing there is kFree; the file mine identifies (what
// this row downloaded earlier) is deleted; any other file goes to the Recycle Bin.
TargetState FreeDownloadTarget(const std::wstring& folder, const std::wstring& name,
                               const FileIdentity& mine);
