// xp_thread_annotations.h: clang's thread-safety annotations (-Wthread-safety), empty for other
// compilers. A class marked KYZ_CAPABILITY is a lock; a member marked KYZ_GUARDED_BY(lock) may be
// touched only while that lock is held, which clang checks at compile time.
#pragma once

#if defined(__clang__)
#define KYZ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KYZ_THREAD_ANNOTATION(x)
#endif

#define KYZ_CAPABILITY(name) KYZ_THREAD_ANNOTATION(capability(name))
#define KYZ_SCOPED_CAPABILITY KYZ_THREAD_ANNOTATION(scoped_lockable)
#define KYZ_GUARDED_BY(lock) KYZ_THREAD_ANNOTATION(guarded_by(lock))
#define KYZ_PT_GUARDED_BY(lock) KYZ_THREAD_ANNOTATION(pt_guarded_by(lock))
#define KYZ_ACQUIRE(...) KYZ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KYZ_RELEASE(...) KYZ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KYZ_TRY_ACQUIRE(...) KYZ_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define KYZ_REQUIRES(...) KYZ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KYZ_EXCLUDES(...) KYZ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KYZ_RETURN_CAPABILITY(x) KYZ_THREAD_ANNOTATION(lock_returned(x))
#define KYZ_NO_THREAD_SAFETY_ANALYSIS KYZ_THREAD_ANNOTATION(no_thread_safety_analysis)
