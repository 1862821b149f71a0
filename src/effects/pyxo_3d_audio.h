// pyxo_3d_audio.h: the binaural renderer the mixer places each remote talker with. One handle
// renders one mono stream into a left/right pair, 20 ms per call: the ear away from the source gets
// the signal later (interaural time difference, a spherical-head model) and quieter (interaural level
// difference growing with the sideways angle), and both ears lose level with distance beyond the
// reference distance. Elevation is kept in the parameter block but not rendered; front and back are
// not told apart. A parameter change glides across the next frame, so moving talkers do not click.
// Use: open, then per frame write the parameter block and the input block, render, read the output
// block; close.
// Threads: a handle belongs to one caller at a time (the mixer's render pull thread); open and close
// allocate and free, render does not.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kPyxo3dMinSampleRate = 8000;
constexpr int kPyxo3dMaxSampleRate = 192000;
constexpr int kPyxo3dRefDistance = 20;   // no attenuation up to this distance, -6 dB per doubling after it
constexpr float kPyxo3dMaxIldDb = 9.0f;  // level difference with the source straight to one side
constexpr double kPyxo3dHeadRadiusM = 0.0875;

// Parameter block indexes.
enum { PYXO_3D_DISTANCE = 0, PYXO_3D_AZIMUTH = 1, PYXO_3D_ELEVATION = 2, PYXO_3D_PARAMS = 3 };

struct Pyxo3dState;

struct NEW_3D_ID {
  // The caller's blocks.
  int32_t param[PYXO_3D_PARAMS];  // distance (below 1 counts as 1), azimuth in degrees clockwise from
                                  // the front (90 right, 270 left; taken modulo 360), elevation in degrees
  double* in;                     // frameLength mono samples, full scale 1.0
  float* out;                     // 2 * frameLength samples, left then right
  int32_t frameLength;            // sampleRate / 50
  int32_t sampleRate;
  Pyxo3dState* state;  // the renderer's own
};

// A handle for the rate (8000 to 192000 Hz), with distance 20, azimuth 0, elevation 0 and silent
// history; null for another rate or when memory is short.
NEW_3D_ID* pyxo_3d_audio_open(int sampleRate);
// Renders one frame from in to out with the current parameters; 0, or -1 for a null handle.
int pyxo_3d_audio_render(NEW_3D_ID* handle);
// Frees the handle; null does nothing.
void pyxo_3d_audio_close(NEW_3D_ID* handle);

}  // extern "C"
