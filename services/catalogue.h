// The package catalogue the vendor server offers: game versions, each with its packages.
//
// Filled once per run by the catalogue worker and read by the UI thread. The worker builds the
// entries privately and publishes them in one atomic step; readers see either the empty
// catalogue or the complete one. A published catalogue is never changed, and freed only with
// the Catalogue, so references into the process-wide one (the download list's rows keep some)
// stay valid until the process ends.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "package_item.h"

struct GameInfo {
  int id = 0;
  int version = 0;
  std::wstring name;
  std::wstring rate;
  std::wstring tag;
  std::wstring issueDate;
  std::wstring developer;
  std::wstring supportLanguages;
  std::wstring size;  // display text, unlike a package's size
  std::wstring gameDetailPage;
  std::wstring gameCoverPage;
  int type = 0;  // the download list shows entries of ListedType only
  std::wstring label;
  std::vector<PackageItem> packages;
};

using CatalogueEntries = std::vector<GameInfo>;

class Catalogue {
 public:
  // Empty, or complete once published. The reference stays valid for the whole run.
  const CatalogueEntries& Entries() const { return *entries_.load(std::memory_order_acquire); }
  // Makes entries the catalogue, once. Later calls are ignored: rows may already refer to the
  // first catalogue's records. Returns whether entries were taken.
  bool Publish(CatalogueEntries entries);

 private:
  static const CatalogueEntries kEmpty;
  std::atomic<const CatalogueEntries*> entries_{&kEmpty};
  std::unique_ptr<const CatalogueEntries> published_;  // owns what entries_ points to
};

// Reads the catalogue reply: "gameInfos" and their "packages", each member typed as the
// catalogue expects (missing or mistyped members give empty text or 0, never a dropped entry).
// A package whose name, extension or url holds a control character (HasControlCharacter), or
// whose file name is not plain (HasPlainFileName), is skipped. False when the text is not JSON;
// *entries is then empty.
bool ParseCatalogueReply(const char* reply, int length, CatalogueEntries* entries);
