// The CPU time of the calling thread, for telling a busy transfer thread from one that waits on
// the network. thread_clock_posix.cpp and thread_clock_win.cpp implement it.
#pragma once

// Seconds the calling thread has spent on the CPU (user and kernel) since it began; 0 when the
// system cannot tell, which reads as a thread that is never busy.
double ThreadCpuSeconds();
