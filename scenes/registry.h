// The scene registry: one row per scene, the only list of the show's scenes.
//
// A row holds the scene's id, its short name (the frame log's, the probe's),
// its label (the show sheet's), its set-up routine and its drawing routine.
// The rows stand in the order the precalculation runs the set-ups (the GL
// hands out texture names in that order, so it is part of what start-up
// builds: a new scene goes last), and a row's place in the table is its id. Dispatch, the set-up order, the logs,
// the sheets and the probe all read this table; adding a scene is one row
// here plus its file (see docs/adding-a-scene.md).
//
// Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

#include "scenes/knobs.h"

struct PrecalcScenes;

// The scenes, in the order their set-ups run; SCENE_COUNT counts them.
enum SceneId : uint8_t {
    SCENE_TITLE,
    SCENE_PROJECTOR,
    SCENE_MEADOW_TITLE,
    SCENE_DOTSCREEN,
    SCENE_BUMP,
    SCENE_BLOB,
    SCENE_EYES,
    SCENE_METABALL,
    SCENE_FOREST,
    SCENE_SIGNATURE,
    SCENE_COUNT
};

// One frame's scene call: which scene to draw and with what. The title takes
// no arguments (t and n are 0); scenes taking only a time ignore n.
struct SceneCall {
    SceneId scene;
    double t;  // scene time in seconds
    int32_t n; // view selector for the scenes that take one
};

struct SceneEntry {
    SceneId id;
    const char *name;  // short and lower case: "dotscreen"
    const char *label; // for people: "dot screen"
    void (*setup)();
    void (*draw)(double t, int32_t n); // the scene's drawing routine, given the call's arguments
    SceneKnobNames knob_names;         // what it calls its knobs (its header's *_KNOB_NAMES)
};

extern const SceneEntry scene_registry[SCENE_COUNT];

// The registry's set-ups and the title at rest, as the precalculation takes
// them.
extern const PrecalcScenes scene_precalc;

// The scene's short name, or "none" for an id outside the table.
const char *scene_name(SceneId scene);
// The name the scene gives knob `knob`; "" for one it does not read or an id
// outside the table.
const char *scene_knob_label(SceneId scene, int32_t knob);

// Calls the drawing routine the call names (GL context current; no
// attribute bracket). An id outside the table draws nothing.
void scene_draw(const SceneCall &call);
