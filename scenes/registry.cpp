// The scene registry; see registry.h.
#include "scenes/registry.h"

#include "gfx/precalc.h"
#include "scenes/blob.h"
#include "scenes/bump.h"
#include "scenes/dotscreen.h"
#include "scenes/eyes.h"
#include "scenes/meadow_title.h"
#include "scenes/metaballs.h"
#include "scenes/projector.h"
#include "scenes/scenes.h"
#include "scenes/signature.h"
#include "scenes/title.h"

// Each row's drawing routine adapts the scene's own signature to the call's
// (t, n): the title takes neither, most scenes take only t.
constexpr SceneEntry scene_registry[SCENE_COUNT] = {
    {SCENE_TITLE, "title", "title", title_setup, [](double, int32_t) { title_draw(); }, TITLE_KNOB_NAMES},
    {SCENE_PROJECTOR, "projector", "projector room", projector_setup, [](double t, int32_t) { projector_draw(t); },
     PROJECTOR_KNOB_NAMES},
    {SCENE_MEADOW_TITLE, "meadow_title", "meadow title", meadow_title_setup,
     [](double t, int32_t) { meadow_title_draw(t); }, MEADOW_TITLE_KNOB_NAMES},
    {SCENE_DOTSCREEN, "dotscreen", "dot screen", dotscreen_setup, dotscreen_draw, DOTSCREEN_KNOB_NAMES},
    {SCENE_BUMP, "bump", "bump tunnel", bump_scene_setup, bump_scene_draw, BUMP_KNOB_NAMES},
    {SCENE_BLOB, "blob", "blob tube", blob_scene_setup, [](double t, int32_t) { blob_scene_draw(t); }, BLOB_KNOB_NAMES},
    {SCENE_EYES, "eyes", "eyes and helix", eyes_setup, [](double t, int32_t) { eyes_draw(t); }, EYES_KNOB_NAMES},
    {SCENE_METABALL, "metaballs", "fur metaballs", metaball_scene_setup, metaball_scene_draw, METABALL_KNOB_NAMES},
    {SCENE_FOREST, "forest", "forest", forest_setup, [](double t, int32_t) { forest_draw(t); }, NO_KNOB_NAMES},
    {SCENE_SIGNATURE, "signature", "signature", signature_setup, [](double t, int32_t) { signature_draw(t); },
     SIGNATURE_KNOB_NAMES},
};

// A row's place is its id.
static_assert([] {
    // Runs at compile time: a row out of place, such as the bump row written at index 3, makes the
    // lambda return false and stops the build.
    for (int32_t i = 0; i < SCENE_COUNT; ++i)
        if (scene_registry[i].id != i) return false;
    return true;
}());

// The set-ups in registry order, as the precalculation takes them.
struct SetupList {
    // The array is wrapped in a struct so the constexpr lambda below can return it by value, which
    // a bare array cannot be.
    void (*setup[SCENE_COUNT])();
};
static constexpr SetupList scene_setups = [] {
    // Value-initialised, so every slot starts null before the loop fills all SCENE_COUNT of them.
    SetupList list = {};
    for (int32_t i = 0; i < SCENE_COUNT; ++i) list.setup[i] = scene_registry[i].setup;
    return list;
}();

// Points into scene_setups, which has static storage, so the pointer stays valid for the whole
// run.
constexpr PrecalcScenes scene_precalc = {scene_setups.setup, SCENE_COUNT, title_draw_at_rest};

// SceneId is an unsigned 8-bit enum, so only the upper bound needs checking; SCENE_COUNT itself
// gives "none".
const char *scene_name(SceneId scene) { return scene < SCENE_COUNT ? scene_registry[scene].name : "none"; }

const char *scene_knob_label(SceneId scene, int32_t knob)
{
    // knob is signed, so both ends are checked.
    if (scene >= SCENE_COUNT || knob < 0 || knob >= KNOB_COUNT) return "";
    const char *name = scene_registry[scene].knob_names.name[knob];
    // A null entry also becomes "", so callers can print the result without a check.
    return name ? name : "";
}

void scene_draw(const SceneCall &call)
{
    // Passes t and n unchanged; the row's lambda drops whichever of them its scene does not take.
    if (call.scene < SCENE_COUNT) scene_registry[call.scene].draw(call.t, call.n);
}
