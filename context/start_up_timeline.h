// How long the client's start took, stage by stage. Told in the support log once the main
// window has painted for the first time, so a start that feels slow on a user's machine shows
// where its time went; the start-up bench reads the same line.
#pragma once

#include <string>

enum class StartUpStage {
  kEntry,          // wWinMain: the loader, the imports and the runtime's start before it
  kConfiguration,  // crash handler, elevation, one instance, the reporter's publisher check,
                   // gameTools.ini
  kEngineLibrary,  // the network layer, the workers and xldl.dll (its publisher check, its load)
  kWindow,         // the main window built from its layout
  kFirstPaint,     // the main window's first complete paint
  kCount
};

// Notes now as the end of stage and returns true; a stage's later marks are ignored and return
// false.
bool MarkStartUp(StartUpStage stage);

// "entry 120 ms after the process began, configuration 3.0 ms, engine library 14.0 ms, window
// 40.0 ms, first paint 25.0 ms, 202 ms in all": each stage from the end of the one before, and
// the process's start to the first paint. A stage not marked reads "-", and so does the total.
std::string DescribeStartUp();
