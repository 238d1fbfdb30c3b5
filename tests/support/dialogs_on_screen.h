// The saver's dialogs as the screen shows them: the drawing process composes the unlock prompt
// and the notice into its frame, so tests find them by their caption bars and frames in pixels.
#pragma once
#include <cairo.h>

#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include <X11/Xlib.h>

namespace sweet_test {

// A dialog on the screen: its outer frame, and whether its caption is the active one.
struct ShownDialog {
    int x = 0, y = 0, width = 0, height = 0;
    bool active = false;
};

// The dialogs in a picture of the screen, from the top of the screen down (the prompt before the
// notice, which opens lower). A caption bar is a band of rows in the active (navy) or inactive
// (dark grey) caption colour, each with a run of at least 60 pixels of it: longer than any heart
// is wide. The frame is the raised edge around it: light grey, white, then the face on the left
// and top; dark grey then black on the right and bottom.
std::vector<ShownDialog> dialogs_in(cairo_surface_t *shot);
// The same, in a screenshot of the root window taken now; empty when it cannot be read.
std::vector<ShownDialog> dialogs_on_screen(Display *dpy);

// Whether the screen shows the holder's own prompt, the one it draws when the drawing process
// keeps dying: white text on black and nothing else (every other pixel black).
bool holder_prompt_on_screen(Display *dpy);

}  // namespace sweet_test
