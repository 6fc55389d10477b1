// The skin archive that travels inside an executable as resource "ZIPRES" 131.
#pragma once

#include <windows.h>

#include <vector>

// Copies the module's skin resource into archive. False (archive empty) when the module has no
// such resource or it is empty.
bool LoadEmbeddedSkin(HMODULE module, std::vector<unsigned char>* archive);
