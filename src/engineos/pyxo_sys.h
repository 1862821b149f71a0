// pyxo_sys.h: the small C helpers the engine's C code calls for memory, locks and strings. The
// init, verify, print and assert hooks do nothing.
// Threads: every function may be called from any thread; a lock is shared as its handle says.
#pragma once

#include <cstddef>

typedef void* pyxo_sys_lck_t;

extern "C" {

void* pyxo_sys_alloc(size_t size);
void* pyxo_sys_alloc_internal(size_t size);
void pyxo_sys_free(void* p);
void pyxo_sys_free_internal(void* p);
// A heap mutex, null when it cannot be had; the others do nothing for null.
pyxo_sys_lck_t pyxo_sys_lck_create();
void pyxo_sys_lck_destroy(pyxo_sys_lck_t lock);
void pyxo_sys_lck_acquire(pyxo_sys_lck_t lock);
void pyxo_sys_lck_release(pyxo_sys_lck_t lock);
void* pyxo_sys_mem_set(void* dst, int value, size_t n);
void* pyxo_sys_mem_copy(void* dst, const void* src, size_t n);
int pyxo_sys_mem_cmp(const void* a, const void* b, size_t n);
size_t pyxo_sys_str_len(const char* s);
void pyxo_sys_init();
void pyxo_sys_uninit();
void pyxo_sys_init_internal();
void pyxo_sys_uninit_internal();
void pyxo_sys_mem_verify();
void pyxo_sys_printf(const char* format, ...);
void pyxo_sys_c_do_assert(const char* expression, const char* file, int line);
void pyxo_sys_c_assert_break();

}  // extern "C"
