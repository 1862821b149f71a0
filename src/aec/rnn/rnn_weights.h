// rnn_weights.h: where the recurrent-network suppressor's weights come from. The project ships no
// trained weights: a weight file named by a process-wide setting (empty by default) holds the 87,502
// signed 8-bit values of the thirteen tables in layer order, and nothing else.
// Threads: the setting may be written and read from any thread (a lock guards the path; it is taken
// only when a network object is created, never per frame).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kyz/kyz_export.h"

extern "C" {

// Values per table, in file order.
constexpr int kRnnInputDenseWeights = 1008;
constexpr int kRnnInputDenseBias = 24;
constexpr int kRnnVadGruWeights = 1728;
constexpr int kRnnVadGruRecurrentWeights = 1728;
constexpr int kRnnVadGruBias = 72;
constexpr int kRnnVadOutputWeights = 24;
constexpr int kRnnNoiseGruWeights = 12960;
constexpr int kRnnNoiseGruRecurrentWeights = 6912;
constexpr int kRnnNoiseGruBias = 144;
constexpr int kRnnDenoiseGruWeights = 32832;
constexpr int kRnnDenoiseGruRecurrentWeights = 27648;
constexpr int kRnnDenoiseGruBias = 288;
constexpr int kRnnDenoiseOutputWeights = 2112;
constexpr int kRnnDenoiseOutputBias = 22;
constexpr int kRnnWeightCount = 87502;
constexpr int kRnnWeightPathChars = 4096;  // the path and its terminating zero

// Names the weight file (null or "" clears the setting); 0, or -1 when the path does not fit.
// Exported: hosts name their weight file with it (kyz_c_bridge.h).
KYZ_EXPORT int RnnNsSetWeightFile(const char* path);
// Copies the setting into buf (capacity bytes, terminated); the path length, or -1 when it does not fit.
int RnnNsGetWeightFile(char* buf, int capacity);
// Checks a weight image: 0 when it holds exactly kRnnWeightCount values, else -1.
int RnnNsCheckWeights(const void* data, size_t size);
// Reads the file of the setting into out (kRnnWeightCount values): 0, or -1 with one log line saying
// why (no file set, unreadable, wrong size).
int RnnNsReadWeightFile(int8_t* out);

}  // extern "C"
