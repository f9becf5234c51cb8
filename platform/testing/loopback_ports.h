#pragma once
// Ports on 127.0.0.1 for the servers that tests start. Test code only; it
// may use the OS directly.

// A port of 127.0.0.1 that nothing is bound to at the time of the call (TCP,
// or UDP with `udp`), and that no other test process has been given while it
// runs; 0 when none could be had.
int freeLoopbackPort(bool udp = false);

// True when something accepts a TCP connection on 127.0.0.1:port right now.
bool loopbackPortAccepts(int port);

// True as soon as something listens on 127.0.0.1:port (accepts a TCP
// connection; with `udp`, has a UDP socket bound there), false when
// `timeoutMs` has passed without.
bool waitForPort(int port, int timeoutMs, bool udp = false);
