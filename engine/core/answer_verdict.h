// What a server's answer means for the share that asked, judged once, on the answer's first
// body byte (or at its end, for an empty file), before any of it is stored. Pure: the task
// gathers the facts and switches on the verdict.
#pragma once

#include "same_file.h"

struct AnswerFacts {
  long status = 0;
  bool codedBody = false;     // Content-Encoding other than identity
  bool ranged = false;        // asked with a Range header
  bool rangeMatches = false;  // a 206's Content-Range parsed and starts where the share asked
  SameFileVerdict sameFile = SameFileVerdict::kSame;  // how the answer names the file
  bool overlapPending = false;  // the answer starts with bytes on the disk, still to compare
  bool othersServed = false;    // another transfer of the task is being served
  // A probe, another transfer on its way, or a share with bytes on the disk right before it could
  // still prove this node's answers by their bytes.
  bool proofPossible = false;
  bool sizeKnown = false;      // the task, or this answer, knows the file's size
  bool rangesRefused = false;  // the server answered a range with the whole file before
  bool acceptsRanges = false;  // Accept-Ranges: bytes
};

enum class AnswerAction {
  kNotAnAnswer,           // neither 200 nor 206: the ended transfer's verdict decides
  kAccept,                // the file on the disk: its bytes join the part
  kAcceptIfBytesAgree,    // validators that settle nothing: the overlap compared decides
  kHandBack,              // unlike the others being served: its range goes back, fewer connections
  kHandBackUnproven,      // may be the file, nothing to compare: back until a probe proves the node
  kRestart,               // another file, or an answer no other transfer contradicts: from zero
  kRestartWithoutRanges,  // the whole file for a range: from zero, on one connection
  kRestartUnprovable,     // validators that settle nothing and nothing left to tell: from zero
  kFailCodedBody,         // a compressed body, with no other transfer to go on
};

struct AnswerVerdict {
  AnswerAction action = AnswerAction::kNotAnAnswer;
  // An accepted answer leaves the task to one connection: no size, or no ranges from this
  // server.
  bool oneConnection = false;
};

AnswerVerdict JudgeAnswer(const AnswerFacts& facts);
