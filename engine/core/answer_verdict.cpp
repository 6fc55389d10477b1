#include "answer_verdict.h"

namespace {

AnswerAction Unlike(const AnswerFacts& facts, AnswerAction alone) {
  // Another transfer of the task is being served: an answer unlike it gives its range back, and
  // only the same-file rule may start the task over.
  return facts.othersServed ? AnswerAction::kHandBack : alone;
}

AnswerAction ActionOf(const AnswerFacts& facts) {
  if (facts.status != 200 && facts.status != 206) return AnswerAction::kNotAnAnswer;
  if (facts.codedBody) return Unlike(facts, AnswerAction::kFailCodedBody);
  if (facts.status == 206 && !facts.rangeMatches) return Unlike(facts, AnswerAction::kRestart);
  // The whole file although a range was asked for is never appended.
  if (facts.status == 200 && facts.ranged) {
    return Unlike(facts, AnswerAction::kRestartWithoutRanges);
  }
  switch (facts.sameFile) {
    case SameFileVerdict::kOther:
      return Unlike(facts, AnswerAction::kRestart);
    case SameFileVerdict::kCompareBytes:
      if (facts.overlapPending) return AnswerAction::kAcceptIfBytesAgree;
      // From zero rather than a mix of files nothing could tell apart.
      return facts.othersServed || facts.proofPossible ? AnswerAction::kHandBackUnproven
                                                       : AnswerAction::kRestartUnprovable;
    case SameFileVerdict::kSame:
      break;
  }
  return AnswerAction::kAccept;
}

}  // namespace

AnswerVerdict JudgeAnswer(const AnswerFacts& facts) {
  AnswerVerdict verdict;
  verdict.action = ActionOf(facts);
  const bool accepted = verdict.action == AnswerAction::kAccept ||
                        verdict.action == AnswerAction::kAcceptIfBytesAgree;
  verdict.oneConnection = accepted && (!facts.sizeKnown || facts.rangesRefused ||
                                       (facts.status == 200 && !facts.acceptsRanges));
  return verdict;
}
