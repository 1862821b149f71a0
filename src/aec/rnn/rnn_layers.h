// rnn_layers.h: the layers of the recurrent-network suppressor: dense and gated-recurrent layers over
// float weights (stored as signed 8-bit values / 256), and the table-driven activations.
// Weight layouts: a dense layer's weight of input j for output i is at j * outputs + i; a GRU's input
// weights are at (g * N + i) * inputs + j and its recurrent weights at (g * N + i) * N + j, gates g in
// the order update, reset, candidate; biases at g * N + i.
// Threads: stateless; a layer's weights are only read.
#pragma once

#include <cstdint>

extern "C" {

enum { RNN_ACTIVATION_TANH = 0, RNN_ACTIVATION_SIGMOID = 1, RNN_ACTIVATION_RELU = 2 };

constexpr int kRnnMaxNeurons = 128;
constexpr int kTansigTableSize = 201;

// tanh(0.04 i), i = 0 ... 200.
extern const float tansig_table[kTansigTableSize];

struct RnnDenseLayer {
  const float* bias;
  const float* input_weights;
  int32_t nb_inputs;
  int32_t nb_neurons;
  int32_t activation;
};

struct RnnGruLayer {
  const float* bias;
  const float* input_weights;
  const float* recurrent_weights;
  int32_t nb_inputs;
  int32_t nb_neurons;
  int32_t activation;
};

// +-1 beyond +-8, 0 for NaN; otherwise the table value corrected by a second-order step.
float tansig_approx(float x);
// 0.5 + 0.5 tansig_approx(x / 2).
float sigmoid_approx(float x);
float relu(float x);

// output[i] = activation(bias[i] + sum_j w[j * outputs + i] * input[j]).
void compute_dense(const RnnDenseLayer* layer, float* output, const float* input);
// The same sums taken four inputs at a time.
void compute_dense_arm(const RnnDenseLayer* layer, float* output, const float* input);
// One GRU step: z, r = sigmoid(W x + U h + b); c = activation(W x + U (r * h) + b);
// h = z h + (1 - z) c. Plain form.
void compute_gru_cpp(const RnnGruLayer* gru, float* state, const float* input);
// The same arithmetic with its sums taken four inputs at a time.
void compute_gru_arm(const RnnGruLayer* gru, float* state, const float* input);
// The form the network runs (compute_gru_arm).
void compute_gru(const RnnGruLayer* gru, float* state, const float* input);

}  // extern "C"
