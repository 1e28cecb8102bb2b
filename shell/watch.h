// The crew's reload (--watch DIR, DIR a checkout's data/): while the show
// plays, the song's sources under DIR are looked at four times a second;
// when one changes, a thread of its own compiles them with the song compiler
// (built into the program for this) and renders the new song up to where the
// show is, and the frame loop hands the show over to it at the same moment.
// A source with an error prints the compiler's message, file and line, and
// the old song plays on. Without --watch nothing here runs and the program
// reads no files.
//
// The watching thread reads files and allocates (a crew's tool); the frame
// loop only looks at a flag and, once per reload, swaps the synthesizer.
#pragma once

// Starts watching (live play only), after audio_start.
void watch_start(const char *dir);
// Each frame: hands a song that is ready over to the show.
void watch_poll();
// Stops the thread (shutdown).
void watch_stop();
