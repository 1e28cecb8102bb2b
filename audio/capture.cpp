// The capture mode and the descriptor writer; see capture.h.
#include "audio/capture.h"

#include <unistd.h>

#include <cerrno>

#include "audio/song_clock.h"

uint8_t capture_mode = CAPTURE_NONE;
int64_t capture_written = 0;

int write_fully(int fd, const void *data, long n)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t done = write(fd, p, size_t(n));
        if (done < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (done == 0) { // nothing written and no error: it would never finish
            errno = EIO;
            return -1;
        }
        p += done;
        n -= done;
    }
    return 0;
}

int capture_audio_buffer()
{
    int16_t buffer[AUDIO_BUFFER_FRAMES * 2];
    render_song_block(buffer);
    if (capture_mode != CAPTURE_SOUND) return 0;
    if (write_fully(CAPTURE_FD, buffer, AUDIO_BUFFER_BYTES) != 0) return -1;
    ++capture_written;
    return 0;
}
