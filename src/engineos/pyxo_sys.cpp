/*
 * Thin wrappers over malloc, pthread mutexes and the C string functions, adding null checks so
 * that C callers can pass null handles and pointers. The hooks at the end are empty.
 */
#include "engineos/pyxo_sys.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

void* pyxo_sys_alloc(size_t size) { return malloc(size); }
void* pyxo_sys_alloc_internal(size_t size) { return malloc(size); }
void pyxo_sys_free(void* p) { free(p); }
void pyxo_sys_free_internal(void* p) { free(p); }

// The mutex has default attributes, so a thread must not acquire it again while holding it. After
// a null result acquire and release do nothing, and the caller's section runs unlocked.
pyxo_sys_lck_t pyxo_sys_lck_create() {
  pthread_mutex_t* m = new (std::nothrow) pthread_mutex_t;
  if (m == nullptr) return nullptr;
  if (pthread_mutex_init(m, nullptr) != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

void pyxo_sys_lck_destroy(pyxo_sys_lck_t lock) {
  if (lock == nullptr) return;
  pthread_mutex_t* m = static_cast<pthread_mutex_t*>(lock);
  pthread_mutex_destroy(m);
  delete m;
}

void pyxo_sys_lck_acquire(pyxo_sys_lck_t lock) {
  if (lock) pthread_mutex_lock(static_cast<pthread_mutex_t*>(lock));
}

void pyxo_sys_lck_release(pyxo_sys_lck_t lock) {
  if (lock) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(lock));
}

void* pyxo_sys_mem_set(void* dst, int value, size_t n) { return dst ? memset(dst, value, n) : dst; }
void* pyxo_sys_mem_copy(void* dst, const void* src, size_t n) {
  return dst && src ? memcpy(dst, src, n) : dst;
}
// Two nulls compare equal and a single null gives 1 whatever n is, so that 1 tells difference, not
// order.
int pyxo_sys_mem_cmp(const void* a, const void* b, size_t n) {
  return a && b ? memcmp(a, b, n) : (a == b ? 0 : 1);
}
size_t pyxo_sys_str_len(const char* s) { return s ? strlen(s) : 0; }

void pyxo_sys_init() {}
void pyxo_sys_uninit() {}
void pyxo_sys_init_internal() {}
void pyxo_sys_uninit_internal() {}
void pyxo_sys_mem_verify() {}
void pyxo_sys_printf(const char* /*format*/, ...) {}
// Returns normally, so execution continues after a failed assertion.
void pyxo_sys_c_do_assert(const char* /*expression*/, const char* /*file*/, int /*line*/) {}
void pyxo_sys_c_assert_break() {}
