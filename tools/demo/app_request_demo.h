// app_request_demo.h: the demo's application-server exchange.
#pragma once

// Starts the loopback application server in-process, enters a room through the application-server
// logic (one enter command 0x01 over the HTTPS signalling channel), polls until the answer (0x02)
// arrives on this thread, and prints its room servers and key. 0 when servers came.
int RunAppRequestDemo();

// Lets the worker task run what an exchange left it (HTTPS clients are deleted there), so the demo
// ends with nothing of it pending.
void DrainWorker();
