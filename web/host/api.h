#pragma once

// The flat C API through which the browser page runs the game (docs/web-api.md).
// Every function is exported from the wasm module with a leading underscore
// (`Module._hospital_step`). Texts are NUL-terminated UTF-8; a returned text stays
// valid until the next call that returns one of the same kind.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- scenes: hand over every file of the build, then start
// `path` is relative to the scenes folder ("build.json", "Level1.json"); 0 when kept,
// nonzero when the path is refused (absolute, `..`, empty) with hospital_error() saying why.
int hospital_put_file(const char* path, const char* text);
// Checks the build list and the menu's scene with the same loader as the native build
// and loads the menu. 0 when the game runs; nonzero, with hospital_error() naming file,
// JSON path and what. The other scenes are checked by hospital_check_scene, or when first
// loaded.
int hospital_start(uint32_t seed);
// Reads and checks one scene not checked yet: how many are left (0 once all are), or -1
// with hospital_error() naming file, JSON path and what, as hospital_start would.
int hospital_check_scene(void);
// Plays a recording (a scenario file of recordable steps) instead of the player's
// input, on preferences kept in memory. 0 or nonzero with hospital_error().
int hospital_start_replay(const char* recording);
const char* hospital_error(void);

// ---- a play: fixed frames of 1/60 s and the player's input between them
// 0, or nonzero with hospital_error() once the game has stopped (a scene it loaded was
// bad): it then goes no further.
int hospital_step(int frames);
// The joystick's deflection on the floor plane in world axes, quantised to 1/1024.
void hospital_steer(float x, float z);
// Presses the object's button through its bindings; 0, or nonzero with hospital_error().
int hospital_press(int object);
// The device's reach: 0 none, 1 mobile data, 2 local network (the default).
void hospital_set_reach(int reach);
// The ad network's frequency cap for the plays started after it: at most one interstitial
// per this many seconds (0, the default, no cap). Kept in the recording. Nonzero, with
// hospital_error(), for a value that is no number of seconds from 0 to 86400.
int hospital_set_interstitial_interval(double seconds);

// ---- what to draw
uint32_t hospital_scene_epoch(void); // changes whenever the set of objects changes
const char* hospital_describe(void); // JSON: read once per epoch, never per frame
const void* hospital_snapshot(void); // the block below, rewritten by every step
const char* hospital_text(int object);    // its UI text; read when its version changes
const char* hospital_texture(int texture); // the name of a GUI texture id
const char* hospital_scene(void);          // the active scene's name
int hospital_prefs_ok(void);               // 0 once the browser store refused a write
// JSON array of texts, one per figure inside furniture at this frame (the sets check's
// finding, docs/scenes.md): for tools that photograph the page, never read per frame.
const char* hospital_figure_clashes(void);

// ---- the browser store (docs/web-api.md): the page keeps the lasting copy of each write
int hospital_prefs_pending(void); // writes the page has not confirmed as committed yet
// The page's answer for the write handed over with `ticket`: 1 committed, 0 refused.
void hospital_store_committed(int ticket, int ok);
// JSON list of texts, one per stored item that could not be read (each names its item).
const char* hospital_store_problems(void);

// ---- the play as a file: a scenario `hospital run` replays, and the trace it must give
const char* hospital_recording(void);
const char* hospital_trace(void);
uint32_t hospital_trace_size(void);

#ifdef __cplusplus
}
#endif

// ---- the snapshot block: 32-bit words, read as Int32Array and Float32Array views.
// Word offsets; (f) marks a float, every other word is an integer.
enum {
    HOSPITAL_SNAPSHOT_VERSION = 2,

    HS_VERSION = 0,       // HOSPITAL_SNAPSHOT_VERSION
    HS_OBJECT_COUNT = 1,  // objects, in scene order (their index is their slot)
    HS_FRAME = 2,         // frames stepped since the start
    HS_TIME = 3,          // (f) seconds of game time
    HS_CAMERA = 4,        // index of the camera seen, -1 none
    HS_QUIT = 5,          // 1 once the game asked to quit
    HS_PREFS_OK = 6,      // 0 once the browser store refused a write
    HS_EPOCH = 7,         // as hospital_scene_epoch()
    HS_SCREEN_W = 8,      // the GUI's screen, in which the draws' rects are given
    HS_SCREEN_H = 9,
    HS_DRAW_COUNT = 10,   // GUI draws of the last pass
    HS_DRAWS = 11,        // word offset of the first draw
    HS_BANNER_COUNT = 12, // banner views that exist, in creation order
    HS_BANNERS = 13,      // word offset of the first banner
    HS_OBJECTS = 14,      // word offset of the first object
    HS_AD_OPEN = 15,      // full-screen ad: 0 none, 1 interstitial, 2 rewarded
    HS_AD_SECONDS = 16,   // (f) seconds until it closes
    HS_REPLAY = 17,       // 1 while a recording plays, 2 once it has played out, 3 stopped
    HS_MODAL = 18,        // 1 while a modal panel holds the player still
    HS_WALKER = 19,       // 1 while the scene has a walker the joystick steers
    HS_HEADER_WORDS = 20,

    // per object, HO_WORDS words each from HS_OBJECTS
    HO_FLAGS = 0,      // HF_* bits
    HO_POSITION = 1,   // (f) x y z, world
    HO_FORWARD = 4,    // (f) x y z
    HO_CLIP = 7,       // index into its clip names, -1 none
    HO_TEXT_VERSION = 8,
    HO_VOLUME = 9,     // (f) of its audio source
    HO_ONE_SHOTS = 10, // clips its audio source played once and were heard
    HO_CLIP_FROM = 11, // the clip HO_CLIP is faded in from, -1 none
    HO_BLEND = 12,     // (f) progress 0..1 of that fade at HS_TIME; 1 once settled
    HO_WORDS = 13,

    HF_ACTIVE = 1,        // active in the hierarchy
    HF_SELECTABLE = 2,    // a button that can be pressed when shown
    HF_AUDIO_ENABLED = 4,
    HF_AUDIO_PLAYING = 8, // its own clip plays (a disabled source still plays, silent)

    // per GUI draw, HD_WORDS words each from HS_DRAWS
    HD_TEXTURE = 0, // id; its name through hospital_texture()
    HD_RECT = 1,    // (f) x y w h
    HD_RGBA = 5,    // (f) r g b a
    HD_DEPTH = 9,
    HD_WORDS = 10,

    // per banner view, HB_WORDS words each from HS_BANNERS
    HB_VIEW = 0,
    HB_SHOWN = 1,  // shown and loaded: drawn
    HB_SIZE = 2,   // 0 standard, 1 large, 2 medium_rectangle, 3 smart, 4 adaptive
    HB_ALIGN = 3,  // flags: 1 left, 2 hcenter, 4 right, 8 top, 16 vcenter, 32 bottom
    HB_WORDS = 4,
};
