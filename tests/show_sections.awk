# Reads the show's schedule as the program has it (quillmora-schedule's
# listing, the first file) and a quillmora-probe log (the second), and checks
# the frames against it:
#   (default)    every frame was drawn by the scene of the stretch its heard
#                position falls in, the forest's cut-aways included; prints
#                each frame that was not, then "sections: <frames> frames,
#                <bad> outside their section";
#   mode=flag    in stretches where the schedule leaves scene_flag alone, a
#                frame that handled the f key (KEY_F, its key symbol) ends
#                with the flag set, or cleared when Shift was held; prints
#                "flag checked in <n> frames" (at least 6 wanted).
# Exits 1 on a fault or when there was nothing to check.
# usage: awk [-v mode=flag -v key=KEY_F] -f show_sections.awk SCHEDULE PROBE_LOG
FNR == NR {
    if ($1 ~ /^#/) next
    split($1, f, ":"); split($2, l, ":")
    n++
    first[n] = 32 * f[1] + f[2]; last[n] = 32 * l[1] + l[2]; scene[n] = $5; kept[n] = ($6 == "kept")
    next
}
# The stretch of a heard position (rows counted from order 0's first);
# before the first, the first's; after the last, the last's.
function stretch(rows,   i) {
    for (i = 1; i <= n; i++) if (rows >= first[i] && rows <= last[i]) return i
    return rows < first[1] ? 1 : n
}
$1 == "frame" {
    ch = $6 - 1
    a = ($8 == 0) ? 31 : $8 - 1
    s = stretch(32 * ch + a)
    if (mode == "flag") {
        if ($14 != key || !kept[s]) next
        tried++
        if ($18 != 1 - $20) { bad++; printf "frame %d: flag %d after f with shift %d\n", $2, $18, $20 }
        next
    }
    frames++
    if ($12 != scene[s]) {
        bad++
        if (bad <= 20) printf "frame %d (order heard %d, row %d) drawn by scene %s, its section's is %s\n", $2, ch, a, $12, scene[s]
    }
}
END {
    if (mode == "flag") {
        printf "flag checked in %d frames\n", tried
        exit (bad > 0 || tried < 6 || n == 0) ? 1 : 0
    }
    printf "sections: %d frames, %d outside their section\n", frames, bad + 0
    exit (bad > 0 || frames == 0 || n == 0) ? 1 : 0
}
