// The session bus's screen-saver name, org.freedesktop.ScreenSaver, through which players and
// browsers hold the saver off: Inhibit and UnInhibit, for as long as the caller stays on the bus.
#pragma once

namespace idle {

// Joins the session bus and asks for the name, to have it now or once its owner lets it go;
// false, with one line on stderr, when there is no session bus. `held` is called with true when
// the first inhibition is taken and with false when the last one is let go.
bool inhibit_open(void (*held)(bool on));
// The descriptor to poll, the events to poll it for and the longest wait in milliseconds
// (-1: none); -1 when inhibit_open failed.
int inhibit_fd();
short inhibit_events();
int inhibit_timeout_ms();
// Handles what the bus has delivered; calls `held`.
void inhibit_process();
// Lets the name go and leaves the bus.
void inhibit_close();

}  // namespace idle
