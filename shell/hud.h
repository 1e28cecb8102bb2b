// The heads-up display, over the picture in live play: the song's time,
// order and row, the scene's name, its eight knobs as labelled bars with the
// names the scene gives them, the scene flag, and the frame time and frames
// per second of the last second. Drawn after the scene with the show's own
// lettering; never in a capture, a shot or a render (they do not call it).
//
// Main thread only; nothing allocates.
#pragma once

#include "audio/song_clock.h"
#include "scenes/registry.h"

// The h key: shows it, or hides it.
void hud_toggle();
bool hud_shown();
// Draws it over the frame just drawn for pos by scene, when shown; also
// counts the frames for its frame time.
void hud_draw(const SongPosition &pos, SceneId scene);
