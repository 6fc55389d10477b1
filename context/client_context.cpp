#include "client_context.h"

#include <cwchar>

#include "base64.h"
#include "executable_folder.h"
#include "hardware_readers.h"
#include "plain_folder.h"
#include "scramble.h"
#include "server_key_block.h"

namespace {

constexpr int kListedType = 4;
constexpr int kDefaultSoftId = 150;
constexpr int kDefaultVersion = 1011;
constexpr wchar_t kShowVersion[] = L"1.0.1.1";
constexpr DWORD kMainWindowPollMs = 500;

// gameTools.ini through the profile API. Without a path every read gives its default and every
// write is skipped: the profile API would otherwise fall back to a file in the Windows folder.
class ProfileFile {
 public:
  // Borrows the path without copying it, so the caller's buffer must outlive this object. An empty
  // path becomes null, which the other methods test.
  explicit ProfileFile(const wchar_t* path) : path_(path[0] ? path : nullptr) {}

  int ReadInt(const wchar_t* section, const wchar_t* key) const {
    return path_ ? static_cast<int>(GetPrivateProfileIntW(section, key, 0, path_)) : 0;
  }
  void ReadText(const wchar_t* section, const wchar_t* key, wchar_t* out, DWORD size) const {
    out[0] = L'\0';
    if (path_) GetPrivateProfileStringW(section, key, L"", out, size, path_);
  }
  // The profile API rewrites the file by its name as administrator: never through a link, nor
  // onto another name of a file elsewhere.
  void WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
    if (path_ && IsPlainFileTarget(path_)) WritePrivateProfileStringW(section, key, value, path_);
  }
  void WriteInt(const wchar_t* section, const wchar_t* key, int value) const {
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    WriteText(section, key, text);
  }

 private:
  const wchar_t* path_;
};

}  // namespace

// Only this constructor binds the object as server context; one built from a given path leaves the
// binding alone.
ClientContext::ClientContext() {
  Build(ExecutablePath().c_str());
  BindServerContext(this);
}

ClientContext::ClientContext(const wchar_t* executablePath) {
  Build(executablePath);
}

void ClientContext::Build(const wchar_t* executablePath) {
  // Everything is cleared before the early return below, so an unusable folder still leaves each
  // field defined.
  ZeroMemory(BaseUrl, sizeof BaseUrl);
  MainWindowHandle.store(nullptr);
  SoftId = 0;
  Version = 0;
  ZeroMemory(ServerKeyText, sizeof ServerKeyText);
  ZeroMemory(Uuid, sizeof Uuid);
  ZeroMemory(SavedDownloadFolder, sizeof SavedDownloadFolder);
  ZeroMemory(ConfigPath, sizeof ConfigPath);
  ZeroMemory(UpdaterPath, sizeof UpdaterPath);
  UpdateThread = nullptr;
  CatalogueThread = nullptr;
  ListedType = kListedType;

  auto* key = reinterpret_cast<unsigned char*>(ServerKeyText);
  const int keyLength =
      Base64Decode(kServerKeyBlock, static_cast<int>(sizeof kServerKeyBlock - 1), key);
  ScrambleBuffer(key, keyLength);

  // A deep folder is reached through its short form; where it has none both paths stay empty
  // and start-up tells the user, since nothing could be kept beside the program.
  const std::wstring folder = UsableFolderOf(executablePath);
  if (folder.empty()) return;
  // Nothing is put between folder and file name, so the folder text must already end in a
  // separator.
  _snwprintf(ConfigPath, 256, L"%s%s", folder.c_str(), L"gameTools.ini");
  _snwprintf(UpdaterPath, 256, L"%s%s", folder.c_str(), L"AutoUpdater.exe");
}

bool ClientContext::LoadConfiguration(const ClientIdentity& identity) {
  const ProfileFile file(ConfigPath);

  SoftId = file.ReadInt(L"soft", L"id");
  Version = file.ReadInt(L"soft", L"version");
  // A missing key reads as 0, so it takes the same branch as a stored zero or negative number.
  if (SoftId < 1) {
    SoftId = kDefaultSoftId;
    file.WriteInt(L"soft", L"id", SoftId);
  }
  if (Version < 1) {
    Version = kDefaultVersion;
    file.WriteInt(L"soft", L"version", Version);
  }
  file.WriteText(L"soft", L"showVersion", kShowVersion);
  file.ReadText(L"soft", L"DriveUrlW2V", SavedDownloadFolder, 260);

  // Larger than Uuid on purpose of the length test: a stored text of 25 characters arrives whole
  // and is refused, where a 20-character buffer would cut it to 19 and let it pass that test.
  wchar_t storedWide[40];
  file.ReadText(L"config", L"uuid", storedWide, 40);
  char stored[128] = {};
  WideCharToMultiByte(CP_ACP, 0, storedWide, -1, stored, sizeof stored - 1, nullptr, nullptr);
  const size_t storedLength = strlen(stored);
  if (storedLength > 0 && storedLength < sizeof Uuid && identity.CheckClientId(stored)) {
    CopyMemory(Uuid, stored, storedLength + 1);
    return true;
  }

  char made[sizeof Uuid] = {};
  identity.MakeClientId(made, sizeof made);
  // Guarantees a terminator whatever the identity wrote, since the conversion below reads up to
  // the first zero.
  made[sizeof made - 1] = '\0';
  CopyMemory(Uuid, made, sizeof Uuid);
  wchar_t madeWide[sizeof Uuid] = {};
  MultiByteToWideChar(CP_ACP, 0, Uuid, -1, madeWide, sizeof Uuid);
  file.WriteText(L"config", L"uuid", madeWide);
  return true;
}

bool ClientContext::LoadConfiguration() {
  // Must be a named local: HardwareClientIdentity keeps only a reference to it during the call.
  const MachineHardware machine;
  return LoadConfiguration(HardwareClientIdentity(machine));
}

// There is no time limit, so a caller stays here for as long as the handle is null. The message is
// posted, not sent, so its handling is not waited for.
void ClientContext::WaitForMainWindow(UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND window;
  while ((window = MainWindowHandle.load()) == nullptr) Sleep(kMainWindowPollMs);
  PostMessageW(window, message, wParam, lParam);
}
