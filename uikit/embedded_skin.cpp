#include "embedded_skin.h"

bool LoadEmbeddedSkin(HMODULE module, std::vector<unsigned char>* archive) {
  archive->clear();
  // The archive carries the language it was made for: asked for without one, the system looks
  // only in the user's and a few default languages, and Wine finds nothing on an English
  // system.
  HRSRC resource = FindResourceExW(module, L"ZIPRES", MAKEINTRESOURCEW(131),
                                   MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  if (resource == nullptr) resource = FindResourceW(module, MAKEINTRESOURCEW(131), L"ZIPRES");
  if (resource == nullptr) return false;
  DWORD size = SizeofResource(module, resource);
  HGLOBAL loaded = LoadResource(module, resource);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return false;
  const auto* first = static_cast<const unsigned char*>(bytes);
  archive->assign(first, first + size);
  return true;
}
