#!/usr/bin/env bash
# How long a viewer waits for the show: from the program's launch to the
# title on the screen, five launches and their median, in a window of an
# Xvfb of its own with SDL's silent sound driver. The title is on the screen
# when the window's middle row holds the white of its ground (the window is
# black until the song's first frame is heard, after its pre-roll). Run it
# on a quiet machine.
#
# usage: bench/first_frame.sh [PROGRAM [LAUNCHES]]   (default build/quillmora, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(readlink -f "${1:-$here/../build/quillmora}")
launches=${2:-5}
source "$here/../tools/setup.sh"
set +e
quill_start_xvfb 1024x768x24
trap 'kill $QUILL_XVFB_PID 2>/dev/null' EXIT

# Launches the program and prints the seconds until the title shows, polling
# the window's pixels through Xlib every 5 ms.
one_launch() {
    python3 - "$program" <<'EOF'
import ctypes, subprocess, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x.XDestroyImage = None
display = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(display)
start = time.monotonic()
show = subprocess.Popen([sys.argv[1], "-w"], env=dict(__import__("os").environ, SDL_AUDIODRIVER="dummy"),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
found = None
while time.monotonic() - start < 30 and show.poll() is None:
    # Xvfb's root holds the window at its top left: the middle row of 800x600.
    image = x.XGetImage(display, root, 0, 300, 800, 1, 0xFFFFFFFF, 2)
    if image:
        white = sum(1 for i in range(0, 800, 8) if x.XGetPixel(image, i, 0) & 0xFFFFFF == 0xFFFFFF)
        ctypes.CDLL("libX11.so.6").XFree(ctypes.c_void_p(ctypes.cast(image, ctypes.c_void_p).value))
        if white >= 50:
            found = time.monotonic() - start
            break
    time.sleep(0.005)
show.terminate()
show.wait()
print("%.3f" % found if found is not None else "none")
EOF
}

times=()
for _ in $(seq "$launches"); do times+=("$(one_launch)"); done
echo "launch to title, s: ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median: %s s\n", v[int((NR + 1) / 2)] }'
