// engine_loop_demo.h: the demo's engine loop: one engine on the virtual device speaks a sentence
// through its send graph, the loop sink (as a remote user) and its receive graph.
#pragma once

// Runs the loop clean and with 5 % loss, 40 +- 20 ms jitter, FEC (4, 2) and retransmission, and
// prints the delay, the energy correlation and the counts of lost, rebuilt, retransmitted and
// concealed frames. 0 when both runs played the speech with a delay under 400 ms.
int RunEngineLoopDemo();
