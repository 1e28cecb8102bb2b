// Song times on the command line; see song_time.h.
#include "tools/common/song_time.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool parse_song_seconds(const char *text, double *seconds)
{
    char *end = nullptr;
    errno = 0;
    const double t = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(t) || t < 0.0 || t > 1.0e6) return false;
    *seconds = t;
    return true;
}
