# The first frame of every section against the section's median frame, from
# a frame log (QUILL_FRAME_LOG: seconds order row scene, one line a frame as
# it is presented). A frame's length is the time from the frame before it
# to its own presentation (its drawing, in steady play); the first frame of
# a section is the first drawn by its scene. Prints a line a section and
# the worst ratio of first to median.
#
# usage: awk -f bench/cut_frames.awk FRAME_LOG
function flush(   i, j, tmp, median, ratio) {
    if (count < 3) return
    for (i = 2; i <= count; i++) sorted[i - 1] = lengths[i]
    for (i = 2; i <= count - 1; i++)
        for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { tmp = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = tmp }
    median = sorted[int(count / 2)]
    if (median <= 0 || sections++ == 0) return # the show's opening is no cut
    ratio = lengths[1] / median
    printf "%-14s at %8.3f s: first frame %6.1f ms, median %5.1f ms, ratio %.2f\n", name, start, lengths[1] * 1000,
        median * 1000, ratio
    if (ratio > worst) worst = ratio
}
/^#/ { next }
{
    if ($4 != name) { flush(); name = $4; start = $1; count = 0 }
    if (seen) { count++; lengths[count] = $1 - previous }
    seen = 1
    previous = $1
}
END { flush(); printf "worst ratio %.2f\n", worst }
