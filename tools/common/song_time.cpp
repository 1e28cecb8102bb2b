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
    // end == text rejects "" and text with no number in front, *end rejects trailing text as in
    // "2.5x", errno rejects out-of-range values such as "1e400", and isfinite rejects "inf" and
    // "nan".
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(t) || t < 0.0 || t > 1.0e6) return false;
    *seconds = t;
    return true;
}

// A run of 1 to 7 digits with a value from 1 to FRAME_RATE_PART_MAX; *text
// is moved past it.
static bool parse_rate_part(const char **text, int64_t *value)
{
    int64_t v = 0;
    int digits = 0;
    for (const char *p = *text; *p >= '0' && *p <= '9'; ++p, ++digits) {
        // An eighth digit fails before it is added, so v never exceeds 9999999 and cannot
        // overflow.
        if (digits == 7) return false;
        v = 10 * v + (*p - '0');
    }
    // This rejects "0" and "000", as well as a '/' with no digits after it.
    if (digits == 0 || v < 1 || v > FRAME_RATE_PART_MAX) return false;
    *text += digits;
    *value = v;
    return true;
}

bool parse_frame_rate(const char *text, int64_t *num, int64_t *den)
{
    int64_t n = 0, d = 1;
    if (!parse_rate_part(&text, &n)) return false;
    if (*text == '/') {
        ++text;
        if (!parse_rate_part(&text, &d)) return false;
    }
    if (*text != '\0') return false;
    // Euclid's algorithm leaves the greatest common divisor in a, which is at least 1 because both
    // parts are: "30000/1000" gives 1000 and becomes 30/1.
    int64_t a = n, b = d;
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    *num = n / a;
    *den = d / a;
    return true;
}
