// app_request_demo.h: the demo's application-server exchange.
#pragma once

// Starts the loopback application server in-process, sends it one enter command (0x01) through the
// HTTPS signalling channel, polls until the answer (0x02) arrives on this thread, and prints it.
// 0 when the answer came and read as a 0x02.
int RunAppRequestDemo();

// Lets the worker task run what an exchange left it (HTTPS clients are deleted there), so the demo
// ends with nothing of it pending.
void DrainWorker();
