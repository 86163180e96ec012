#pragma once
// Where the application's named controls lie on the screen, for the
// real-window tests: with the environment variable VXAI_UI_LAYOUT_FILE set to
// a file name, that file holds, rewritten twice a second while anything
// moved, one JSON object {"windows": [...]}: per visible top-level window its
// title, its geometry, its least size ("minimum": [w, h]) and its visible
// named widgets, each as
// {"name", "rect": [x, y, w, h], "shown": [x, y, w, h]} in screen pixels,
// "shown" being the part its ancestors leave visible (a scroll area's content
// counts as shown where its viewport shows it). Without the variable nothing
// is done.

namespace vxai {

void StartLayoutReport();

}  // namespace vxai
