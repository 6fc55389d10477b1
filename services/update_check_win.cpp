#include "update_check.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "call_server.h"
#include "crc32.h"
#include "deployment_settings.h"
#include "envelope_flags.h"
#include "handle_owners.h"
#include "http_transport.h"
#include "plain_folder.h"
#include "publisher_signature.h"
#include "server_context.h"
#include "version_reply.h"

namespace {

constexpr size_t kMaxFileName = 255;

std::string AnsiFromWide(const wchar_t* text) {
  char narrow[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
  return narrow;
}

std::wstring WideFromAnsi(const std::string& text) {
  wchar_t wide[MAX_PATH * 2] = {};
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH * 2 - 1);
  return wide;
}

// A command-line argument that stays one argument. Paths hold no quotes, and none of ours ends
// in a backslash, so wrapping is all it takes.
std::wstring QuotedWhenSpaced(const wchar_t* text) {
  const std::wstring plain(text);
  return plain.find_first_of(L" \t") == std::wstring::npos ? plain : L"\"" + plain + L"\"";
}

// The client runs elevated, so whatever it starts runs as administrator: only an updater the
// vendor signed is started, and it stays locked against writes, renames and deletion until the
// start has completed. checked is the updater already checked in its place, or nothing.
void StartUpdater(const ClientContext& context, CheckedFile checked) {
  if (!checked) checked = CheckPublisherSignature(context.UpdaterPath, kUpdaterPublisherKeySha256);
  if (!checked) return;
  // By the full path it was checked by, in the client's folder as held, with the configuration
  // file by full path: whatever the current folder holds, or a link on the way now leads to, is
  // never what gets started or read.
  const std::wstring& program = checked.Path();
  const std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
  // The program itself, not the shell's "open": that goes through the user's file
  // associations, which unelevated code may change, and would start whatever they name as
  // administrator. The process exists when the call returns, so the lock is not let go too soon.
  std::wstring command =
      QuotedWhenSpaced(program.c_str()) + L" " + QuotedWhenSpaced(context.ConfigPath);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

// Replaces the updater by the listed copy and returns it checked and locked in its place. A
// locked file cannot be renamed, so the copy is checked before the move (one the vendor did not
// sign never takes the old one's place) and again once in place, since it was out of our hands
// in between. On every path the staging and backup files are gone afterwards and a working
// updater stays where one was.
CheckedFile ReplaceUpdater(const std::string& address, unsigned expectedCrc,
                           const std::string& updater) {
  const std::string staging = updater + "_willdel";
  const std::string backup = updater + "_backup";
  if (staging.size() > kMaxFileName || backup.size() > kMaxFileName) return CheckedFile();
  // Made, moved and deleted by name as administrator beside the program, in a folder anybody
  // may write to: none of the three names may be a link or another name of a file elsewhere.
  for (const std::string* name : {&updater, &staging, &backup}) {
    if (!IsPlainFileTarget(WideFromAnsi(*name))) return CheckedFile();
  }
  bool replaced = false;
  const bool signedCopy =
      HttpGetToFile(address.c_str(), staging.c_str(), expectedCrc) &&
      CheckPublisherSignature(WideFromAnsi(staging).c_str(), kUpdaterPublisherKeySha256);
  if (signedCopy && MoveFileExA(updater.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    replaced = MoveFileExA(staging.c_str(), updater.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!replaced) MoveFileExA(backup.c_str(), updater.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  CheckedFile inPlace;
  if (replaced) {
    inPlace = CheckPublisherSignature(WideFromAnsi(updater).c_str(), kUpdaterPublisherKeySha256);
    if (!inPlace) {
      // Swapped between the two checks: the lock goes, so the old updater can come back.
      inPlace = CheckedFile();
      MoveFileExA(backup.c_str(), updater.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  // Judged again: the folder is the user's to change while the download ran.
  for (const std::string* name : {&staging, &backup}) {
    const std::wstring path = WideFromAnsi(*name);
    if (IsPlainFileTarget(path)) DeleteFileW(path.c_str());
  }
  return inPlace;
}

DWORD WINAPI UpdateWorker(LPVOID parameter) {
  CheckForUpdate(*static_cast<const ClientContext*>(parameter));
  return 0;
}

}  // namespace

unsigned FileCrc32(const char* fileName) {
  const UniqueHandle file(CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > MAXDWORD) {
    return 0;
  }
  std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size()) {
    return 0;
  }
  return Crc32(bytes.data(), read);
}

void CheckForUpdate(const ClientContext& context) {
  char path[1024];
  snprintf(path, sizeof path, "/client/queryversion?softid=%d&version=%d&type=1", context.SoftId,
           context.Version);
  char* reply = nullptr;
  int length = 0;
  if (!CallServer(ENVELOPE_SCRAMBLED | ENVELOPE_CRC32 | ENVELOPE_RSA_CRC32, path, &reply,
                  &length)) {
    return;
  }
  std::unique_ptr<char, decltype(&free)> owned(reply, &free);
  VersionReply version;
  if (!ParseVersionReply(reply, length, &version) || version.status != "SUCCESS" ||
      version.version <= context.Version) {
    return;
  }

  bool launch = true;
  CheckedFile replaced;
  if (const UpdateFile* listed = FindUpdater(version)) {
    launch = false;
    const std::string address = UpdaterAddress(version, *listed);
    const unsigned expected = ExpectedCrc(listed->crc32);
    const std::string updater = AnsiFromWide(context.UpdaterPath);
    if (!updater.empty() && updater.size() <= kMaxFileName &&
        expected != FileCrc32(updater.c_str()) &&
        IsAllowedUpdaterAddress(address, ProtocolServerContext().BaseUrl, kUpdaterAllowHttp)) {
      replaced = ReplaceUpdater(address, expected, updater);
      launch = static_cast<bool>(replaced);
    }
  }
  if (launch) StartUpdater(context, std::move(replaced));
}

void StartUpdateCheck(ClientContext* context) {
  context->UpdateThread = CreateThread(nullptr, 0, UpdateWorker, context, 0, nullptr);
}
