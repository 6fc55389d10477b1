// How many connections one download uses: it starts with one and adds more while the additions
// pay. A link the first connection already fills (loopback, a slow line) gains nothing from
// more, which then only cost CPU and the server's goodwill; a server that caps each connection's
// rate is fetched faster by every connection it accepts.
//
// After the first answer the total speed is measured over a window; then connections are added
// and the window is measured again from the moment the last of them answered. A window lasts
// twice as long as that answer took, at least kShortestWindow: long enough for a new
// connection on a distant server to come up to speed, short on a near one. The first step adds
// one connection; once it paid, the next adds all the rest up to the limit at once: a server
// that rewards a second connection caps each one, and every window spent growing is paid on
// the whole download (servers that pace each connection in lumps of a second make short
// windows noisy, so few of them decide). A step is kept when the total grew by at least half of
// what an average connection carried before, for each connection added; otherwise the window
// is doubled once, and when it still shows no such gain the task drops back to the count before
// the step, and from then on adds one at a time, the first of them at once. A single connection
// that did not pay is tried again after a rest that doubles with every such trial (1 s, 2 s,
// 4 s, ...): the link may change, and a trial measured in a bad moment does not cost the whole
// download. A trial is judged against the window before it, which a server that lets each new
// connection burst ahead of its cap (nginx grants a second's worth at once) inflates: so the
// window after a drop, at the lower count, is a second look at that baseline, and when the
// trial's own window beats it by the same margin the step is taken again at once and kept.
// A distant server, whose first answer took kDistantAnswer or more, is asked for all the rest
// at once as soon as it answered: there every window and every connection's handshake cost many
// times a near one's, and the first connection alone, while the others connect, is the
// baseline they are judged against. Nor does a drop go below two connections there: a single
// one leaves the line idle whenever it waits for its server, and a second fills those gaps
// without taking anything from the line.
// Nor is one tried when what is left of the download would be fetched, at the speed of the
// last window, within kPaybackSpans times what a trial takes to be judged (its answer and two
// windows): it could only cost.
// No step is tried while the thread that runs the transfers was busy for most of the
// last window: more connections would only share it, and their trial would cost the download
// time (a near server over https, where one connection keeps the thread busy). The limit (the
// caller's, or lower once the server refuses a connection) is never passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class ConnectionGrowth {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step { kWait, kAdd, kDrop };

  static constexpr std::chrono::milliseconds kShortestWindow{100};
  static constexpr int kAnswerTimesInWindow = 2;
  static constexpr std::chrono::milliseconds kDistantAnswer{50};
  static constexpr std::chrono::seconds kFirstRest{1};
  // The share of a window the transfer thread spent on the CPU above which it counts as busy.
  static constexpr double kBusyShare = 0.8;
  static constexpr int kPaybackSpans = 2;

  // A new run with one connection and at most limit; it is measured from its first answer.
  void Reset(int limit, Clock::time_point now, int64_t received);
  // The task's bytes so far, the transfers delivering now, the bytes still to fetch (-1 when
  // unknown) and the CPU seconds the transfer thread has used so far (asked only at a window's
  // start and end); what to do next: kAdd asks for Trying() more connections, kDrop for
  // dropping the ones on trial. A window in which fewer transfers delivered than wanted (one ended
  // or waits for a retry) says nothing about the link and starts over.
  Step Observe(Clock::time_point now, int64_t received, int active, int64_t left,
               const std::function<double()>& threadCpu);
  // A transfer's first answer arrived: once every connection on trial answered, the window that
  // waited for them starts.
  void Answered(Clock::time_point now, int64_t received);
  // Of the connections Observe asked for, missing could not be added (nothing left worth sharing
  // out); when none could, the next step is asked for a window later.
  void Cancel(Clock::time_point now, int64_t received, int missing);
  // The server allows no more than limit at once.
  void Lower(int limit);
  int Wanted() const { return wanted_; }
  // The connections on trial, the newest ones.
  int Trying() const { return trying_; }
  // Of the connections that were on trial, so many go at a kDrop (asked before the next Observe);
  // the others are kept.
  int Dropping() const { return dropped_.count; }
  // How long the connections asked for last took to answer (zero before the first answer).
  Clock::duration AnswerTime() const { return answer_; }
  // The connections found worth using: those on trial count once they paid.
  int Proven() const { return wanted_ - trying_; }
  int Limit() const { return limit_; }

 private:
  void StartWindow(Clock::time_point now, int64_t received);
  void EndTrial();
  Step AddTrial(Clock::time_point now, int count);

  int limit_ = 1;
  int wanted_ = 1;
  int floor_ = 1;                // no drop goes below this many
  bool widening_ = true;         // no step has failed yet: the next one adds all the rest
  int trying_ = 0;               // the newest connections on trial ...
  int unanswered_ = 0;           // ... of which so many have not answered yet
  bool extended_ = false;        // their window was too short to show a gain, and was doubled
  bool distant_ = false;         // the first answer came late: the rest are asked for at once
  bool baselineOpen_ = false;    // their baseline is the window until the first answers
  double before_ = 0;            // bytes per second without them, while trying
  Clock::duration restPause_{};  // after the last trial that did not pay ...
  Clock::time_point restUntil_;  // ... no other is tried before this
  Clock::time_point askedAt_;    // when the connection waited for was asked for
  Clock::duration answer_{};     // how long the last ones took to answer
  Clock::duration window_ = kShortestWindow;
  Clock::time_point windowAt_;
  int64_t windowBytes_ = 0;
  double windowCpu_ = -1;  // the thread's CPU seconds when the window started; -1 not yet known
  // The step dropped last, for the second look at its baseline: its connections (0: none to
  // look at), the speed its window showed, and the rest and widening it ended.
  struct Dropped {
    int count = 0;
    double speed = 0;
    Clock::duration restPause{};
    bool widening = false;
  };
  Dropped dropped_;
  bool retaken_ = false;  // the connections on trial were taken again after the second look
};
