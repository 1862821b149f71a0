/*
 * Evaluates dense and GRU layers together with the approximated tanh, sigmoid and ReLU they apply.
 * A dense call sums the weighted inputs for each output and passes the sum through Activate. A GRU
 * call goes through one template, Gru, built with either DotPlain or Dot4, so both public forms
 * share the same gating logic. The gates use sigmoid_approx, which rests on tansig_approx and its
 * table, while the layer's activation field shapes only the candidate. What carries over from one
 * GRU step to the next is the state array the caller passes in.
 */
#include "aec/rnn/rnn_layers.h"

#include <cmath>

extern "C" {

// clang-format off
const float tansig_table[kTansigTableSize] = {
    0.0f, 0.0399786793f, 0.0798297673f, 0.119427301f, 0.158648506f, 0.197375327f, 0.235495746f,
    0.272905082f, 0.309506923f, 0.345214039f, 0.379948974f, 0.413644433f, 0.446243614f,
    0.477700025f, 0.507977426f, 0.537049592f, 0.564899564f, 0.591519415f, 0.616909325f,
    0.641076982f, 0.664036751f, 0.685809076f, 0.706419349f, 0.725897431f, 0.744276881f,
    0.761594176f, 0.77788806f, 0.793199122f, 0.807568908f, 0.821039855f, 0.833654583f, 0.845455587f,
    0.85648489f, 0.866783917f, 0.87639308f, 0.885351658f, 0.893697739f, 0.901467979f, 0.908697665f,
    0.915420473f, 0.92166853f, 0.927472591f, 0.932861567f, 0.937863052f, 0.942503035f, 0.946806014f,
    0.950795114f, 0.954492092f, 0.957917333f, 0.961089849f, 0.964027584f, 0.966747284f,
    0.969264567f, 0.971594095f, 0.97374934f, 0.975743115f, 0.977587163f, 0.979292512f, 0.980869353f,
    0.982327223f, 0.983674884f, 0.984920502f, 0.986071825f, 0.987135768f, 0.988118947f,
    0.989027381f, 0.989866734f, 0.99064219f, 0.991358519f, 0.992020249f, 0.992631495f, 0.99319613f,
    0.993717551f, 0.994199216f, 0.994643986f, 0.995054781f, 0.995434105f, 0.995784402f,
    0.996107876f, 0.996406555f, 0.996682405f, 0.996937096f, 0.997172236f, 0.997389376f,
    0.997589827f, 0.997774899f, 0.997945845f, 0.998103619f, 0.998249292f, 0.99838376f, 0.998507917f,
    0.998622596f, 0.998728395f, 0.998826146f, 0.998916328f, 0.998999596f, 0.999076486f,
    0.999147475f, 0.99921298f, 0.999273479f, 0.999329329f, 0.999380827f, 0.999428451f, 0.99947238f,
    0.999512911f, 0.999550343f, 0.999584913f, 0.999616861f, 0.999646306f, 0.999673486f,
    0.999698579f, 0.999721766f, 0.999743164f, 0.999762893f, 0.999781132f, 0.99979794f, 0.999813497f,
    0.999827802f, 0.999841034f, 0.999853253f, 0.999864578f, 0.999874949f, 0.999884605f,
    0.999893427f, 0.999901652f, 0.999909222f, 0.999916196f, 0.999922633f, 0.999928594f,
    0.999934077f, 0.999939144f, 0.999943793f, 0.999948144f, 0.999952137f, 0.999955833f, 0.99995923f,
    0.99996233f, 0.99996525f, 0.999967933f, 0.999970376f, 0.999972641f, 0.999974728f, 0.999976695f,
    0.999978483f, 0.999980152f, 0.999981642f, 0.999983072f, 0.999984384f, 0.999985576f,
    0.999986708f, 0.999987721f, 0.999988675f, 0.99998951f, 0.999990344f, 0.999991059f, 0.999991775f,
    0.999992371f, 0.999992967f, 0.999993503f, 0.99999404f, 0.999994457f, 0.999994874f, 0.999995291f,
    0.999995649f, 0.999996006f, 0.999996305f, 0.999996603f, 0.999996841f, 0.999997079f,
    0.999997318f, 0.999997497f, 0.999997735f, 0.999997914f, 0.999998033f, 0.999998212f,
    0.999998331f, 0.99999845f, 0.999998569f, 0.999998689f, 0.999998808f, 0.999998868f, 0.999998987f,
    0.999999046f, 0.999999106f, 0.999999166f, 0.999999225f, 0.999999285f, 0.999999344f,
    0.999999404f, 0.999999464f, 0.999999523f, 0.999999523f, 0.999999583f, 0.999999583f,
    0.999999642f, 0.999999642f, 0.999999702f, 0.999999702f, 0.999999762f, 0.999999762f, 0.999999762f
};
// clang-format on

}  // extern "C"

namespace {

// Tanh is the default branch, so RNN_ACTIVATION_TANH and any value outside the enum both end
// there; an unknown code is not reported.
float Activate(int activation, float x) {
  switch (activation) {
    case RNN_ACTIVATION_SIGMOID:
      return sigmoid_approx(x);
    case RNN_ACTIVATION_RELU:
      return relu(x);
    default:
      return tansig_approx(x);
  }
}

// Four partial sums run side by side and are joined in pairs at the end. The additions happen in
// another order than in DotPlain, so the two results can differ in the last bits.
float Dot4(const float* w, const float* x, int n) {
  float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  int j = 0;
  for (; j + 3 < n; j += 4) {
    a0 += w[j] * x[j];
    a1 += w[j + 1] * x[j + 1];
    a2 += w[j + 2] * x[j + 2];
    a3 += w[j + 3] * x[j + 3];
  }
  // Takes the 0 to 3 products left when n is no multiple of 4: with n = 42 the loop above stops at
  // j = 40, and elements 40 and 41 go into a0.
  for (; j < n; ++j) a0 += w[j] * x[j];
  return (a0 + a1) + (a2 + a3);
}

float DotPlain(const float* w, const float* x, int n) {
  float sum = 0.0f;
  for (int j = 0; j < n; ++j) sum += w[j] * x[j];
  return sum;
}

// The three gate sums of neuron i; `dot` chooses the kernel.
template <float (*Dot)(const float*, const float*, int)>
void Gru(const RnnGruLayer* gru, float* state, const float* input) {
  // N must not exceed kRnnMaxNeurons, the length of the four stack buffers below.
  const int M = gru->nb_inputs;
  const int N = gru->nb_neurons;
  float z[kRnnMaxNeurons];
  float r[kRnnMaxNeurons];
  float rh[kRnnMaxNeurons];
  float h[kRnnMaxNeurons];
  // Both gates of every neuron are computed from the state of the previous step, so state must
  // stay unchanged until the last loop.
  for (int i = 0; i < N; ++i) {
    const float sz = gru->bias[i] + Dot(gru->input_weights + i * M, input, M) +
                     Dot(gru->recurrent_weights + i * N, state, N);
    const float sr = gru->bias[N + i] + Dot(gru->input_weights + (N + i) * M, input, M) +
                     Dot(gru->recurrent_weights + (N + i) * N, state, N);
    z[i] = sigmoid_approx(sz);
    r[i] = sigmoid_approx(sr);
  }
  // A reset gate near 0 hides that neuron's old value from the candidate sums; the blend further
  // down still uses the unscaled state.
  for (int j = 0; j < N; ++j) rh[j] = r[j] * state[j];
  for (int i = 0; i < N; ++i) {
    const float sc = gru->bias[2 * N + i] + Dot(gru->input_weights + (2 * N + i) * M, input, M) +
                     Dot(gru->recurrent_weights + (2 * N + i) * N, rh, N);
    // An update gate near 1 keeps the old value, near 0 takes the candidate: z = 0.75, state 0.4
    // and candidate 0.8 give 0.3 + 0.2 = 0.5.
    h[i] = z[i] * state[i] + (1.0f - z[i]) * Activate(gru->activation, sc);
  }
  for (int i = 0; i < N; ++i) state[i] = h[i];
}

}  // namespace

extern "C" {

// NaN must be caught first: it would fail both range tests' inner comparisons and come back as 1.
float tansig_approx(float x) {
  if (std::isnan(x)) return 0.0f;
  if (!(x < 8.0f)) return 1.0f;
  if (!(x > -8.0f)) return -1.0f;
  float sign = 1.0f;
  if (x < 0.0f) {
    x = -x;
    sign = -1.0f;
  }
  // Picks the nearest table point, spaced 0.04 apart. With x below 8 the index is at most 200, the
  // last entry; the residual left in x is about 0.02 at most.
  const int i = static_cast<int>(std::floor(0.5f + 25.0f * x));
  x -= 0.04f * static_cast<float>(i);
  float y = tansig_table[i];
  // 1 - y * y is the slope of tanh at the table point. For x = 0.5, i is 13, the residual is -0.02
  // and y is 0.4777; the correction gives about 0.46212, which agrees with tanh(0.5) to about six
  // decimals.
  const float dy = 1.0f - y * y;
  y = y + x * dy * (1.0f - y * x);
  return sign * y;
}

// Halving the argument moves the saturation points to +-16, where the result is exactly 1 or 0.
// NaN gives 0.5.
float sigmoid_approx(float x) { return 0.5f + 0.5f * tansig_approx(0.5f * x); }

// NaN passes through, since the comparison is false for it.
float relu(float x) { return x < 0.0f ? 0.0f : x; }

// output must not overlap input: output[0] is stored before the sum for output 1 reads the inputs
// again.
void compute_dense(const RnnDenseLayer* layer, float* output, const float* input) {
  const int M = layer->nb_inputs;
  const int N = layer->nb_neurons;
  for (int i = 0; i < N; ++i) {
    float sum = layer->bias[i];
    for (int j = 0; j < M; ++j) sum += layer->input_weights[j * N + i] * input[j];
    output[i] = Activate(layer->activation, sum);
  }
}

// The bias is added after the four partial sums are joined, whereas compute_dense starts from it,
// so rounding may differ slightly between the two. The overlap rule of compute_dense holds here
// too.
void compute_dense_arm(const RnnDenseLayer* layer, float* output, const float* input) {
  const int M = layer->nb_inputs;
  const int N = layer->nb_neurons;
  const float* w = layer->input_weights;
  for (int i = 0; i < N; ++i) {
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    int j = 0;
    for (; j + 3 < M; j += 4) {
      a0 += w[j * N + i] * input[j];
      a1 += w[(j + 1) * N + i] * input[j + 1];
      a2 += w[(j + 2) * N + i] * input[j + 2];
      a3 += w[(j + 3) * N + i] * input[j + 3];
    }
    for (; j < M; ++j) a0 += w[j * N + i] * input[j];
    output[i] = Activate(layer->activation, layer->bias[i] + ((a0 + a1) + (a2 + a3)));
  }
}

void compute_gru_cpp(const RnnGruLayer* gru, float* state, const float* input) {
  Gru<DotPlain>(gru, state, input);
}

void compute_gru_arm(const RnnGruLayer* gru, float* state, const float* input) {
  Gru<Dot4>(gru, state, input);
}

void compute_gru(const RnnGruLayer* gru, float* state, const float* input) {
  compute_gru_arm(gru, state, input);
}

}  // extern "C"
