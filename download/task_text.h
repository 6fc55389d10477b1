// What a download list row tells the user in its tooltip: why its download stopped, or how the
// download is going.
#pragma once

#include <cstdint>
#include <string>

// Why the client could not run a download, beside the engine's own reasons.
enum class DownloadProblem {
  kEngineFailed,     // the engine gave up; the engine's reason says why
  kNotCreated,       // the engine refused the task
  kNotStarted,       // the engine would not start the task
  kFolderRefused,    // the download folder cannot be made, is now a link, or the user could not
                     // write there without the client's elevation
  kFileBusy,         // another download of this run is writing, or has written, the same file;
                     // for a companion, anything already has its name
  kInsecureAddress,  // not an https address (or http where the build allows it)
  kClientFile,       // the name of one of the client's own files in the client's folder
  kNotAFile,         // a folder has the name the download would take
  kNotRecycled,      // the user's file of that name could not go to the Recycle Bin
  kNotRemoved,       // this row's earlier download of that name could not be removed
  kBadName,          // the file name could lead out of the folder, name a device or show as
                     // another (HasPlainFileName)
  kNoSpace,          // the drive cannot hold it beside the downloads under way (DescribeNoSpace)
};

// The row's tooltip for a download that stopped; engineError (the engine's TaskInfo
// errorCode) is read for kEngineFailed.
std::wstring DescribeProblem(DownloadProblem problem, int engineError = 0);

// The tooltip of a download that waits for the network to come back; it goes on by itself.
inline constexpr wchar_t kWaitingForNetworkNote[] = L"网络已断开，恢复后自动继续";
// The tooltip while the download's folder and name are made ready (a file the user had goes to
// the Recycle Bin), before its first byte.
inline constexpr wchar_t kPreparingNote[] = L"正在准备…";
// The tooltip of a finished download while the system's attachment check (the antivirus) looks
// at the file.
inline constexpr wchar_t kCheckingNote[] = L"正在进行安全检查…";
// The tooltip of a started download that waits for its turn: as many as may run at once run.
inline constexpr wchar_t kQueuedNote[] = L"排队中";
// The tooltip of a finished download: a tip shown under the pointer takes these words in place of
// the last progress, where an empty one would leave that progress standing.
inline constexpr wchar_t kFinishedNote[] = L"下载完成";
// After the progress of a download whose progress the engine cannot keep (it has no key to seal
// a resume record): the download goes on, but a pause or a failure starts it over.
inline constexpr wchar_t kProgressUnkeptNote[] = L" · 进度无法保存，暂停后将从头下载";

// "磁盘空间不足：还需 4.0 GB，可用 1.2 GB": what the downloads under way and this one still need,
// and what the drive has.
std::wstring DescribeNoSpace(int64_t needed, int64_t available);
// "已下载 45%，重新下载将从此处继续": a stopped download whose partial data a download again
// continues from; with no known size, the bytes there.
std::wstring DescribeResumable(int64_t complete, int64_t total);
// "大小：1.2 GB": the server's size where known (0 or more), else the catalogue's size text,
// else its size in bytes; empty when none is known.
std::wstring DescribeSize(int64_t serverSize, const std::wstring& sizeText, int64_t catalogueSize);

// "3.2 MB/s · 1.2 GB / 3.4 GB · 剩余 11 分钟": speed, bytes done of total and the time left.
// An unknown total (negative) leaves out the total and the time left; no speed leaves out the
// time left.
std::wstring DescribeProgress(int64_t received, int64_t total, int64_t bytesPerSecond);
