// tarn_update_demo.h: the demo's role-configuration update.
#pragma once

// Serves a role document from the in-process loopback application server, runs the cloud
// configuration control's update sequence against it, polls until the outcome arrives on this thread
// and prints its status bits; then runs it once more with the service stopped, served from the cache
// the first run wrote. 0 when the two runs gave 0x0101 and 0x0102.
int RunTarnUpdateDemo();
