// Song times given on a helper program's command line.
#pragma once

// Reads text as a song time in seconds: a whole decimal number, finite, from
// 0 to 1000000 (the song lasts about 273). Returns false, leaving *seconds
// alone, for anything else ("2.5x", "", "-1", "inf", "1e400").
bool parse_song_seconds(const char *text, double *seconds);
