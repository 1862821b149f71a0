// fftpack_drft.h: real DFT of any length in FFTPACK's form: factorisation into radices 4, 2, 3, 5 and
// general odd radices, transforms in place in FFTPACK's packed order
// re(0), re(1), im(1), re(2), im(2), ..., [re(n/2) for even n] of the ordinary (negative-exponent)
// spectrum. Forward and backward are unscaled: backward(forward(x)) = n x.
// Threads: a handle belongs to one thread at a time (the first n doubles of its cache are scratch).
#pragma once

#include <cstdint>

extern "C" {

constexpr int kDrftFactorSlots = 32;

// Handle of pyxo_kft; kiss_drft_init fills the length, the caches and the factors.
struct pyxo_kft_handle {
  int32_t n;            // at least 1
  double* trigcache;    // 3n: n of scratch, then the twiddles
  int32_t* splitcache;  // 32: n, factor count, factors in the order of the backward passes
  double* work;         // n
};

// Sets the length, allocates the caches (zero-filled) and, for n > 1, factorises n and builds the
// twiddles. 0, or -1 with nothing allocated when n is below 1 or memory runs out.
int kiss_drft_init(pyxo_kft_handle* l, int n);
void kiss_drft_forward(pyxo_kft_handle* l, double* data);
void kiss_drft_backward(pyxo_kft_handle* l, double* data);
// Frees both caches and clears their pointers; accepts a null handle.
void kiss_drft_clear(pyxo_kft_handle* l);

// The passes of one factor: forward cc(ido, l1, p) -> ch(ido, p, l1), backward
// cc(ido, p, l1) -> ch(ido, l1, p). wa rows of ido doubles hold cos/sin of 2*pi*j*m/(p*ido).
void dradf2(int ido, int l1, const double* cc, double* ch, const double* wa1);
void dradf4(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2,
            const double* wa3);
void dradfg(int ido, int ip, int l1, int idl1, const double* cc, double* ch, const double* wa);
void dradb2(int ido, int l1, const double* cc, double* ch, const double* wa1);
void dradb3(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2);
void dradb4(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2,
            const double* wa3);
void dradbg(int ido, int ip, int l1, int idl1, const double* cc, double* ch, const double* wa);

}  // extern "C"
