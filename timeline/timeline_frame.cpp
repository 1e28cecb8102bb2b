// The timeline's drawing half: brackets one frame's scene call in the
// attribute push and pop and draws the scene the schedule decided on.
#include <GL/gl.h>

#include "audio/audio_device.h"
#include "gfx/draw.h"
#include "timeline/timeline.h"

SceneId timeline_frame(const SongPosition &pos)
{
    glPushAttrib(SCENE_ATTRIB_MASK);
    const SceneCall call = timeline_decide(pos, &knobs);
    scene_draw(call);
    glPopAttrib();
    return call.scene;
}
