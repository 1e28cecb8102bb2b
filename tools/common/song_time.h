// Song times and frame rates given on a helper program's command line.
#pragma once

#include <cstdint>

// Reads text as a song time in seconds: a whole decimal number, finite, from
// 0 to 1000000 (the song lasts about 273). Returns false, leaving *seconds
// alone, for anything else ("2.5x", "", "-1", "inf", "1e400").
bool parse_song_seconds(const char *text, double *seconds);

// Reads text as a frame rate: a whole number of frames a second ("60") or a
// fraction of two ("60000/1001", "11025/256"), digits only, each part from 1
// to FRAME_RATE_PART_MAX. Sets *num and *den to the fraction in lowest terms
// and returns true; returns false, leaving both alone, for anything else
// ("59.94", "0", "60/0", "+60", " 60", "1/2/3"). The range a program accepts
// is its own to check.
inline constexpr int64_t FRAME_RATE_PART_MAX = 1000000;
bool parse_frame_rate(const char *text, int64_t *num, int64_t *den);
