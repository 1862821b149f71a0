/* kyz_export.h: marks what the shared library exports. Everything else in the library is built
 * hidden, so its own names never collide with the host's. Valid in C and C++. */
#ifndef KYZ_EXPORT_H
#define KYZ_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define KYZ_EXPORT __attribute__((visibility("default")))
#else
#define KYZ_EXPORT
#endif

#endif /* KYZ_EXPORT_H */
